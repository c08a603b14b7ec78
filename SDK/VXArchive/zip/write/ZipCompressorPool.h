#pragma once

#include <Arcavel/VXCompressStream.h>
#include <Arcavel/VXLock.h>

#include <vector>

/// Keeps compressors from one entry to the next, as their work areas are costly to make. It never holds more of them
/// than were once in use at the same time. Thread-safe.
class ZipCompressorPool {
public:
    /// A compressor that starts afresh on `output`.
    VXCompressStreamPtr take(VXSession* session, VXStream* output, const VXCompressMethod& method);
    /// For a compressor that has been closed.
    void giveBack(VXCompressStreamPtr compressor, const VXCompressMethod& method);
    void clear();

private:
    struct Idle {
        VXCompressMethod method;
        VXCompressStreamPtr compressor;
    };

    VXCompressStreamPtr takeIdle(const VXCompressMethod& method);

    VXAutoCriticalSection m_lock;
    std::vector<Idle> m_idle;
};
