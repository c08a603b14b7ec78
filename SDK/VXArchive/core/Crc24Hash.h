#pragma once

#include "core/Checksum.h"

/// The CRC-24 of the OpenPGP armour (RFC 4880, section 6.1).
class Crc24Hash final : public Checksum {
public:
    static VXHashPtr create();

    Crc24Hash();

private:
    VXUINT32 advance(VXUINT32 value, VXBytes bytes) const override;
};
