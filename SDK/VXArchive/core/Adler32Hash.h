#pragma once

#include "core/Checksum.h"

/// The Adler-32 checksum of RFC 1950.
class Adler32Hash final : public Checksum {
public:
    static VXHashPtr create();

    Adler32Hash();

private:
    VXUINT32 advance(VXUINT32 value, VXBytes bytes) const override;
};
