#pragma once

#include "compress/PushExtractStream.h"

/// Expands LZMA, by `copyTo` only.
class LZMAExtractStream final : public PushExtractStream {
public:
    /// `originalSize` is VXUINT64_MAX when it is not known; the data must then have an end marker.
    static CompressStreamPtr create(VXStream* stream, VXUINT64 originalSize);

    explicit LZMAExtractStream(VXUINT64 originalSize)
        : PushExtractStream(VX_COMPRESS_METHOD_LZMA), m_expectedSize(originalSize)
    {}

private:
    void expand(VXStream* target, VXUINT64 count) override;

    const VXUINT64 m_expectedSize;
};
