#include "core/Crc32Hash.h"

#include <zlib.h>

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
    // The checksums sit below the compression engines, so they take zlib's CRC-32, which inverts before and after.
    return static_cast<VXUINT32>(crc32_z(value, bytes.data(), bytes.size()));
}
