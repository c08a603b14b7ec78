#pragma once

#include "codecs/BlockCodec.h"

// Expansion of the files of UNIX compress: a three-byte header, then LZW codes of 9 to 16 bits.

/// The work-area size of `zextract`.
std::uint32_t vxGetLZWBufferSize();

/// Expands up to the end of the input, as the format has no end code. Returns `CMP_NO_ERROR`, or `CMP_INVALID_CODE` for
/// a bad header and for a code that cannot occur, after writing what came before it.
int zextract(VXCodecRead read, VXCodecWrite write, void* work, void* context);
