#pragma once

#include "compress/PushExtractStream.h"

/// Expands LZMA, by `copyTo` only.
class LZMAExtractStream final : public PushExtractStream {
public:
    /// `originalSize` is VXUINT64_MAX when it is not known; the data must then have an end marker. `storedSize`, where
    /// it is not VXUINT64_MAX, is how many bytes `stream` holds.
    static CompressStreamPtr create(VXStream* stream, VXUINT64 originalSize, VXUINT64 storedSize = VXUINT64_MAX);

    LZMAExtractStream(VXUINT64 originalSize, VXUINT64 storedSize)
        : PushExtractStream(VX_COMPRESS_METHOD_LZMA), m_expectedSize(originalSize), m_storedSize(storedSize)
    {}

private:
    void expand(VXStream* target, VXUINT64 count) override;

    const VXUINT64 m_expectedSize;
    const VXUINT64 m_storedSize;
};
