#pragma once

#include "compress/CompressStream.h"
#include "compress/StreamEngine.h"

#include <Arcavel/VXBuffer.h>

#include <optional>

/// Compresses with Deflate, Deflate64 or BXL implode through the resumable engines, in writes of a bounded size.
class BXLCompressStream final : public CompressStream {
public:
    /// `level` and `options` are those of a method descriptor; `bufferSize` bounds each write to `stream`.
    static CompressStreamPtr create(VXStream* stream, VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options,
                                    VXUINT32 bufferSize);

    BXLCompressStream(VX_COMPRESS_METHOD method, VXUINT32 bufferSize);
    ~BXLCompressStream() override { closeQuietly(); }

    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// Writes nothing: no output waits here, and input that the engine holds stays there until `close`.
    void flush() override;
    void close() override;

private:
    void algorithmStart() override { m_engine.emplace(getCompressMethodID(), m_level, m_options); }
    void algorithmEnd() override { m_engine.reset(); }

    /// Steps the engine, writes what that produced, and returns whether the data is complete.
    bool stepAndWrite(VX_CODEC_FLUSH flush);

    VXBuffer m_output;
    std::optional<StreamEngine> m_engine;
};
