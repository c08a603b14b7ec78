/*
 * Serves a forward-only stream through a ring that keeps its newest bytes. Two running counts, the
 * bytes fetched and the reader's position, decide where a read gets its data: behind the total
 * from the ring, at the total from the stream below, whose bytes are then stored. Stepping back
 * only lowers the position, so the next read replays the ring.
 */
#include "streams/BufferWindowStream.h"

#include "streams/ByteSpans.h"

BufferWindowStreamPtr BufferWindowStream::create(VXStream* stream, VXUINT32 windowSize)
{
    VX_RAISE_IF(!stream, VX_E_STREAM_CLOSED, "pStream == NULL");
    return vxMake<BufferWindowStream>(stream, windowSize);
}

BufferWindowStream::BufferWindowStream(VXStream* stream, VXUINT32 windowSize) : FilteredStream(stream)
{
    m_ring.allocate(windowSize);
}

VXUINT32 BufferWindowStream::read(void* buffer, VXUINT32 size)
{
    VXStream& below = inner();
    const VXUINT64 start = m_position;
    VXMutableBytes wanted = mutableBytes(buffer, size);

    while (!wanted.empty() && m_position < m_total) {
        // In a ring of 8, position 13 lies at index 5, so this span holds three bytes at most and
        // the next pass goes on at index 0.
        VXBytes held = m_ring.bytes().subspan(ringIndex(m_position));
        held = held.first(std::min<VXUINT64>(held.size(), m_total - m_position));
        m_position += moveBytes(held, wanted);
    }
    if (!wanted.empty())
        remember(wanted.first(below.read(wanted.data(), size32(wanted))));
    return static_cast<VXUINT32>(m_position - start);
}

void BufferWindowStream::remember(VXBytes bytes)
{
    m_position = m_total += bytes.size();
    // Bytes that the same call would overwrite are left out. Each piece is placed by its position
    // in the data, so that a read finds it at the same index.
    for (VXBytes kept = bytes.last(std::min(size32(bytes), m_ring.size())); !kept.empty();) {
        VXMutableBytes room = VXMutableBytes(m_ring).subspan(ringIndex(m_total - kept.size()));
        moveBytes(kept, room);
    }
}

VXUINT32 BufferWindowStream::write(const void*, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_WRITE);
}

VXUINT64 BufferWindowStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    VX_RAISE_IF(origin == VX_SEEK_DIR_BEGIN, VX_E_STREAM_CANNOT_SEEK);

    if (origin == VX_SEEK_DIR_END)
        copyTo(nullptr);
    if (offset > 0) {
        copyTo(nullptr, static_cast<VXUINT64>(offset));
    } else {
        // Negating as unsigned also works for the lowest VXINT64, whose negation would overflow.
        const VXUINT64 distance = 0 - static_cast<VXUINT64>(offset);
        const VXUINT64 oldest = m_total - std::min<VXUINT64>(m_total, m_ring.size());
        // With a total of 20, a ring of 8 and the position at 18, the oldest byte kept is 12, so 6
        // is the longest step back.
        VX_RAISE_IF(distance > m_position - oldest, VX_E_STREAM_CANNOT_SEEK, "temp > m_cbBuffer");
        m_position -= distance;
    }
    return m_position;
}

void BufferWindowStream::close()
{
    FilteredStream::close();
    m_ring.release();
}

VXUINT32 BufferWindowStream::getStat(VXStat* stat)
{
    if (m_pStream && stat)
        m_pStream->getStat(stat);
    return VX_STREAM_READ | VX_STREAM_SEEK | VX_STREAM_STORED;
}
