#pragma once

#include "compress/CompressStream.h"

#include <vector>

/// Writes Deflate data that hold their input as it is, in stored blocks: what a gzip file holds when asked for no
/// compression. `close` (or `flush`) ends the data with a final block. Not thread-safe.
class StoredDeflateStream final : public CompressStream {
public:
    static CompressStreamPtr create(VXStream* stream);

    StoredDeflateStream() : CompressStream(VX_COMPRESS_METHOD_DEFLATE, true) {}
    ~StoredDeflateStream() override { closeQuietly(); }

    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// Ends the data: a further `write` raises, until the stream is reset. The stream below is not flushed.
    void flush() override;
    void close() override;

private:
    void algorithmStart() override;
    void writeBlock(bool isFinal);

    std::vector<VXBYTE> m_pending;
    bool m_ended = false;
};
