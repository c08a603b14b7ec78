#pragma once

#include "codecs/BlockCodec.h"

// Expansion of Shrink (ZIP method 1): LZW with codes of 9 to 13 bits and partial clearing.

/// The work-area size of `vxunshrink`.
std::uint32_t vxGetShrunkBufferSize();

/// Expands up to the end of the input, as the format has no end code. Returns `CMP_NO_ERROR`, or `CMP_INVALID_CODE`
/// after writing what came before that code.
int vxunshrink(VXCodecRead read, VXCodecWrite write, void* work, void* context);
