#pragma once

#include "streams/FilteredStream.h"

#include <Arcavel/VXBuffer.h>

class BufferWindowStream;
using BufferWindowStreamPtr = VXPtr<BufferWindowStream>;

/// Remembers the last bytes read from a forward-only stream, so that a reader who went too far can step back.
class BufferWindowStream final : public FilteredStream {
public:
    static BufferWindowStreamPtr create(VXStream* stream, VXUINT32 windowSize);

    BufferWindowStream(VXStream* stream, VXUINT32 windowSize);

    /// Reads the stream below at most once, so it may return fewer bytes than asked although more follow.
    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// Moves back within the window, or forward by reading. There are no absolute positions.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    void close() override;
    /// Never reports the end.
    VXUINT32 getStat(VXStat* stat = nullptr) override;

private:
    void remember(VXBytes bytes);
    /// Where in the ring the byte at this position of the data lies.
    std::size_t ringIndex(VXUINT64 position) const { return position % m_ring.size(); }

    VXBuffer m_ring;
    VXUINT64 m_total = 0;    ///< Bytes read from the stream below.
    VXUINT64 m_position = 0; ///< At most a window behind the total.
};
