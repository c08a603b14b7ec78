/*
 * Keeps the finished checksum, not the register, between pieces: inverting on both sides of
 * `vxcrc32` turns the initial 0 into 0xFFFFFFFF.
 */
#include "core/Crc32Hash.h"

#include "core/Crc32.h"

VXHashPtr Crc32Hash::create()
{
    return vxMake<Crc32Hash>();
}

Crc32Hash::Crc32Hash()
    : Checksum({.algorithm = VX_HASH_ALG_CRC32,
                .size = 4,
                .initialValue = 0,
                .badValueCondition = "!pHash || len != sizeof(VXUINT32)"})
{}

VXUINT32 Crc32Hash::advance(VXUINT32 value, VXBytes bytes) const
{
    return ~vxcrc32(bytes.data(), static_cast<VXUINT32>(bytes.size()), ~value);
}
