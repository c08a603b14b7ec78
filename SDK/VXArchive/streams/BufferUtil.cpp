/*
 * Finds a four-byte value in a block, searching from the front for its saved bytes and from the
 * back by loading each candidate.
 */
#include "streams/BufferUtil.h"

#include <Arcavel/ByteOrder.h>

LPCBYTE BufferUtil::findSignature(LPCBYTE block, VXUINT32 size, VXUINT32 signature, VXBOOL littleEndian)
{
    if (size < sizeof signature)
        return nullptr;
    VXBYTE bytes[sizeof signature];
    vxSaveUINT32(bytes, signature, littleEndian);
    return static_cast<LPCBYTE>(memmem(block, size, bytes, sizeof bytes));
}

LPCBYTE BufferUtil::findLastSignature(LPCBYTE block, VXUINT32 size, VXUINT32 signature, VXBOOL littleEndian)
{
    // With a size of 10 the first candidate starts at 6; a size below 4 never enters the loop.
    for (VXUINT32 end = size; end >= sizeof signature; --end) {
        const LPCBYTE candidate = block + end - sizeof signature;
        if (vxLoadUINT32(candidate, littleEndian) == signature)
            return candidate;
    }
    return nullptr;
}
