#pragma once

#include "compress/CompressStream.h"
#include "compress/StreamEngine.h"

#include <Arcavel/VXBuffer.h>

#include <optional>

/// Expands Deflate, Deflate64 or BXL implode through the resumable engines. At the end of the data the compressed
/// count is exactly its size, and a source that can seek stands just behind it. Data that is cut off raises
/// VX_E_COMPRESS_PREMATURE_END once all that could be decoded has been read.
class BXLExtractStream final : public CompressStream {
public:
    /// `stream` is read `bufferSize` bytes at a time.
    static CompressStreamPtr create(VXStream* stream, VX_COMPRESS_METHOD method, VXUINT32 bufferSize);

    BXLExtractStream(VX_COMPRESS_METHOD method, VXUINT32 bufferSize);

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

private:
    enum class State {
        Running,
        Complete,
        CutOff,
        Damaged
    };

    void algorithmStart() override;
    void algorithmEnd() override { m_engine.reset(); }

    /// Gives the engine input if it has none, and lets it go on.
    State advance();

    VXBuffer m_input;
    std::optional<StreamEngine> m_engine;
    State m_state = State::Running;
};
