#pragma once

#include "codecs/StreamCodec.h"

#include <Arcavel/VXCompressMethod.h>

/// Owns the record of one run of a resumable engine, and ends the engine on destruction.
class StreamEngine {
public:
    /// Whether `method` has resumable engines.
    static bool supports(VX_COMPRESS_METHOD method);

    /// Starts a compressor. Raises VX_E_COMPRESS_INIT when that fails.
    StreamEngine(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options);
    /// Starts an expander, likewise.
    explicit StreamEngine(VX_COMPRESS_METHOD method);
    StreamEngine(const StreamEngine&) = delete;
    StreamEngine& operator=(const StreamEngine&) = delete;
    ~StreamEngine() { m_end(&m_record); }

    /// Its input pointer is never null, as the engines demand.
    vx_stream& record() { return m_record; }
    /// Returns a VX_CODEC_STEP.
    int step(VX_CODEC_FLUSH flush) { return m_step(&m_record, flush); }

private:
    StreamEngine(int (*step)(vx_stream*, int), int (*end)(vx_stream*));

    int (*const m_step)(vx_stream*, int);
    int (*const m_end)(vx_stream*);
    vx_stream m_record;
};
