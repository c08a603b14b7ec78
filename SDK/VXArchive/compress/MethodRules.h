#pragma once

#include <Arcavel/VXCompressMethod.h>

// What the streams over the Deflate and BXL engines agree on.

constexpr bool isDeflateMethod(VX_COMPRESS_METHOD method)
{
    return method == VX_COMPRESS_METHOD_DEFLATE || method == VX_COMPRESS_METHOD_DEFLATE64;
}

/// The level that `method` uses when asked for `level`, which may be 0 or out of range.
inline VXUINT16 normalLevel(VX_COMPRESS_METHOD method, VXUINT16 level)
{
    return VXCompressMethod(method, level).getLevel();
}
