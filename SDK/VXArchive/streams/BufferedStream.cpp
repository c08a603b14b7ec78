/*
 * Collects small reads and writes in one buffer that serves one direction at a time. A read first
 * flushes pending bytes, then hands out the read-ahead and refills it from below; a write drops
 * the read-ahead and flushes whenever the buffer is full. The read-ahead is a view into the
 * buffer, so it must be emptied before the buffer takes other data.
 */
#include "streams/BufferedStream.h"

#include "streams/ByteSpans.h"

#include <Arcavel/VXStreamFactory.h>

VXStreamPtr vxCreateBufferedStream(VXStream* stream, VXUINT32 bufferSize)
{
    VX_RAISE_IF(!stream || !bufferSize, VX_E_INVALID_PARAMETER, "!pStream || !bufferSize");
    return BufferedStream::create(stream, bufferSize);
}

BufferedStreamPtr BufferedStream::create(VXStream* stream, VXUINT32 bufferSize)
{
    VX_RAISE_IF(!stream, VX_E_STREAM_CLOSED, "pStream == NULL");
    return vxMake<BufferedStream>(stream, bufferSize);
}

BufferedStream::BufferedStream(VXStream* stream, VXUINT32 bufferSize) : VXInterface(stream)
{
    m_buffer.allocate(bufferSize);
}

BufferedStream::~BufferedStream()
{
    closeQuietly();
}

VXUINT32 BufferedStream::read(void* buffer, VXUINT32 size)
{
    VXStream& below = inner();
    if (m_pending != 0)
        flush();

    VXMutableBytes wanted = mutableBytes(buffer, size);
    VXUINT32 count = moveBytes(m_readAhead, wanted);
    while (!wanted.empty()) {
        const VXUINT32 filled = below.read(m_buffer.data(), m_buffer.size());
        if (filled == 0)
            break;
        m_readAhead = m_buffer.bytes().first(filled);
        count += moveBytes(m_readAhead, wanted);
    }
    return count;
}

VXUINT32 BufferedStream::write(const void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    m_readAhead = {};
    // With a buffer of 4, writing 10 bytes flushes twice and leaves 2 pending. A buffer that has
    // just become full waits for the next byte or an explicit flush.
    for (VXBytes given = vxBytes(buffer, size); !given.empty();) {
        if (m_pending == m_buffer.size())
            flush();
        VXMutableBytes room = VXMutableBytes(m_buffer).subspan(m_pending);
        m_pending += moveBytes(given, room);
    }
    return size;
}

void BufferedStream::flush()
{
    VXStream& below = inner();
    if (m_pending == 0)
        return;

    // What was not taken stays pending, so that a later attempt neither loses nor repeats a byte.
    const VXUINT32 written = std::min(below.write(m_buffer.data(), m_pending), m_pending);
    m_pending -= written;
    // If 60 of 100 bytes were taken, the other 40 move to the front, where the next flush starts.
    std::memmove(m_buffer.data(), m_buffer.data() + written, m_pending);
    VX_RAISE_IF(m_pending != 0, VX_E_STREAM_FULL);
}

VXUINT64 BufferedStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    VXStream& below = inner();
    // Telling needs no flush: with the stream below at 4096 and 1000 bytes unread, the reader is
    // at 3096.
    if (offset == 0 && origin == VX_SEEK_DIR_CURRENT)
        return below.tell() + m_pending - m_readAhead.size();

    flush();
    // The stream below is ahead of the reader by the unread bytes, so with 1000 of them a move by
    // 10 becomes one by -990.
    if (origin == VX_SEEK_DIR_CURRENT)
        offset = static_cast<VXINT64>(static_cast<VXUINT64>(offset) - m_readAhead.size());
    const VXUINT64 position = below.seek(offset, origin, segment);
    m_readAhead = {};
    return position;
}

void BufferedStream::close()
{
    if (!m_pStream)
        return;
    // If this raises, the stream and the buffer are still held, and closing can be tried again.
    flush();
    m_readAhead = {};
    m_buffer.release();
    FilteredStream::close();
}

VXBOOL BufferedStream::setSize(VXUINT64 size)
{
    flush();
    // Resizing moves the stream below, so what was read ahead no longer lies just before its position.
    const bool resized = m_pStream->setSize(size);
    if (resized)
        m_readAhead = {};
    return resized;
}

VXUINT32 BufferedStream::getStat(VXStat* stat)
{
    // The end is not reported while bytes read ahead are still to be handed out.
    return inner().getStat(stat) & ~(m_readAhead.empty() ? 0 : VX_STREAM_EOF);
}
