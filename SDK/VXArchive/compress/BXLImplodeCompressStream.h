#pragma once

#include "compress/BlockCompressStream.h"

/// Compresses with BXL implode. Its level is the dictionary size, and its options choose the literal mode.
class BXLImplodeCompressStream final : public BlockCompressStream {
public:
    /// `dictSize` must be 1024, 2048 or 4096. With `literalMode`, literals are coded for text.
    static CompressStreamPtr create(VXStream* stream, VXUINT16 dictSize, VXBOOL literalMode);

    BXLImplodeCompressStream() : BlockCompressStream(VX_COMPRESS_METHOD_BXL_IMPLODE) {}
    ~BXLImplodeCompressStream() override { closeQuietly(); }

private:
    int resetEngine(VXCodecWrite write, void* work, void* context) override;
    int writeToEngine(void* work, LPCBYTE data, VXUINT32 size) override;
    int flushEngine(void* work) override;
};
