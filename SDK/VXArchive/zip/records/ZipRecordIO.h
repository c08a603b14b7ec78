#pragma once

// What the codecs of the ZIP records have in common.

#include <Arcavel/VXStream.h>

/// Appends the next `size` bytes of `stream` to `target`; false when the stream ends before.
/// The buffer grows only as bytes arrive, so `size` may come straight from a file.
[[nodiscard]] bool vxZipReadInto(VXBuffer& target, VXStream* stream, VXUINT64 size);

/// Makes sure that the next `size` bytes lie in one segment, moving on to a new one if need be, and leaves the stream
/// where they begin. Raises `VX_E_STREAM_FULL` when there is no such room.
void vxZipReserve(VXStream* stream, VXUINT32 size);

VXString vxZipDecodeText(VXBytes bytes, VXUINT32 codePage);
/// The text's bytes, without a terminator.
VXBuffer vxZipEncodeText(std::wstring_view text, VXUINT32 codePage);
/// The same, cut between two characters to what a comment field can hold.
VXBuffer vxZipEncodeComment(std::wstring_view text, VXUINT32 codePage);

/// The CRC-32 of some bytes in memory.
VXUINT32 vxZipCrc32(VXBytes bytes);
