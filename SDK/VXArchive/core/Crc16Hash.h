#pragma once

#include "core/Checksum.h"

/// The CRC-16 of LHA archives, also known as CRC-16/ARC.
class Crc16Hash final : public Checksum {
public:
    static VXHashPtr create(VXUINT16 hashAlg);

    Crc16Hash();

private:
    VXUINT32 advance(VXUINT32 value, VXBytes bytes) const override;
};
