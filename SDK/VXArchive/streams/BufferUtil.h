#pragma once

#include <Arcavel/VXTypes.h>

/// Searches a block for a four-byte signature in the given byte order. Null when it is not there.
struct BufferUtil {
    static LPCBYTE findSignature(LPCBYTE block, VXUINT32 size, VXUINT32 signature, VXBOOL littleEndian);
    static LPCBYTE findLastSignature(LPCBYTE block, VXUINT32 size, VXUINT32 signature, VXBOOL littleEndian);
};
