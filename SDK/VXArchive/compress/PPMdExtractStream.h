#pragma once

#include "compress/PushExtractStream.h"

/// Expands PPMd, by `copyTo` only. Damaged or cut data mostly gives wrong bytes, which the item's checksum reveals.
class PPMdExtractStream final : public PushExtractStream {
public:
    static CompressStreamPtr create(VXStream* stream);

    PPMdExtractStream() : PushExtractStream(VX_COMPRESS_METHOD_PPMD) {}

private:
    void expand(VXStream* target, VXUINT64 count) override;

    VXStream* m_target = nullptr; ///< Of the running `copyTo`.
};
