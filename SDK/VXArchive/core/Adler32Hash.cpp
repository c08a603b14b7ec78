/*
 * Runs zlib's Adler-32 over each piece, continuing from the value that `Checksum` keeps, which
 * starts at 1 as the algorithm demands.
 */
#include "core/Adler32Hash.h"

#include <zlib.h>

VXHashPtr Adler32Hash::create()
{
    return vxMake<Adler32Hash>();
}

Adler32Hash::Adler32Hash()
    : Checksum({.algorithm = VX_HASH_ALG_ADLER32,
                .size = 4,
                .initialValue = 1,
                .badValueCondition = "len != sizeof(VXUINT32)"})
{}

VXUINT32 Adler32Hash::advance(VXUINT32 value, VXBytes bytes) const
{
    return static_cast<VXUINT32>(adler32_z(value, bytes.data(), bytes.size()));
}
