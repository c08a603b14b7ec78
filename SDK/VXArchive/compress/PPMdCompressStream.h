#pragma once

#include "compress/PullCompressStream.h"

/// Compresses with PPMd. The level is the model's order (2 to 16), the options are its size in MiB (0 for 16).
class PPMdCompressStream final : public PullCompressStream {
public:
    static CompressStreamPtr create(VXStream* stream, VXUINT16 level, VXUINT16 options);

    PPMdCompressStream() : PullCompressStream(VX_COMPRESS_METHOD_PPMD) {}

private:
    void compress(VXUINT64 sizeHint) override;
};
