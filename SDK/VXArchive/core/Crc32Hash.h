#pragma once

#include "core/Checksum.h"

/// The CRC-32 of ZIP and gzip.
class Crc32Hash final : public Checksum {
public:
    static VXHashPtr create();

    Crc32Hash();

private:
    VXUINT32 advance(VXUINT32 value, VXBytes bytes) const override;
};
