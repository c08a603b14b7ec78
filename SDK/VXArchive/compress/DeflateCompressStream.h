#pragma once

#include "compress/BlockCompressStream.h"

/// Compresses with Deflate or Deflate64.
class DeflateCompressStream final : public BlockCompressStream {
public:
    /// `level` is 1 to 9, or 0 for the default.
    static CompressStreamPtr create(VXStream* stream, VX_COMPRESS_METHOD method, VXUINT16 level);

    explicit DeflateCompressStream(VX_COMPRESS_METHOD method) : BlockCompressStream(method) {}
    ~DeflateCompressStream() override { closeQuietly(); }

    /// Ends the compressed data: a further `write` raises, until the stream is reset. The stream below is not flushed.
    void flush() override { finish(); }

private:
    int resetEngine(VXCodecWrite write, void* work, void* context) override;
    int writeToEngine(void* work, LPCBYTE data, VXUINT32 size) override;
    int flushEngine(void* work) override;
};
