#pragma once

#include <Arcavel/VXStream.h>

/// A stream over `size` bytes of memory, which never grows; `size` must not be 0. The block stays the caller's and
/// must outlive the stream. With a null `buffer` the stream has a block of its own.
VXStreamPtr vxCreateMemoryStream(LPBYTE buffer, VXUINT32 size);

/// Gathers small reads and writes of `stream` into ones of `bufferSize` bytes.
VXStreamPtr vxCreateBufferedStream(VXStream* stream, VXUINT32 bufferSize);

/// The next `size` bytes of `stream` as a stream of their own.
VXStreamPtr vxCreateSubStream(VXStream* stream, VXUINT64 size);

/// Flags of a line reader.
inline constexpr VXUINT32 VX_LINE_TRIM = 0x1;       ///< Remove trailing spaces and tabs.
inline constexpr VXUINT32 VX_LINE_SKIP_EMPTY = 0x2; ///< Return no empty lines, so that 0 is always the end.
/// Supply the empty line that should precede the first Base64 line of an armoured block, if it is missing.
inline constexpr VXUINT32 VX_LINE_BLANK_BEFORE_BASE64 = 0x4;

/// A stream that hands out one line of `stream` for each `read`, without its CR, LF or CR LF.
///
/// A line that fits is followed by a NUL; a longer one comes in pieces that fill the caller's buffer. An empty line
/// reads as 0 bytes, as the end does: `VX_STREAM_EOF` tells them apart.
VXStreamPtr vxCreateLineStream(VXStream* stream, VXUINT32 flags);
