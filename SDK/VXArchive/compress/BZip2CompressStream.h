#pragma once

#include "compress/CompressStream.h"

#include <bzlib.h>

/// Writes one bzip2 stream. The level is the block size in units of 100,000 bytes; 0 means the largest.
class BZip2CompressStream final : public CompressStream {
public:
    static CompressStreamPtr create(VXStream* stream, VXUINT16 level, VXUINT32 bufferSize);

    explicit BZip2CompressStream(VXUINT32 bufferSize);
    ~BZip2CompressStream() override;

    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// Does not end a block; all other output has been written already.
    void flush() override;
    void close() override;

private:
    void algorithmStart() override;
    void algorithmEnd() override { BZ2_bzCompressEnd(&m_strm); }
    /// Calls the library once and writes out what it gives.
    int step(int action, VXUINT32 failureStatus);

    VXBuffer m_buffer;
    bz_stream m_strm{};
};
