/*
 * Passes data through a transform on its way to or from the stream below. Writes collect in
 * `m_input`, and a full buffer is sent on only when more data follow; reads are served from
 * `m_unread`, a view into `m_output` that `refill` renews once it is drained. Both directions use
 * the same two buffers, and both arrange for the last data to meet the final call.
 */
#include "streams/TransformStream.h"

#include "streams/ByteSpans.h"

#include <utility>

VXStreamPtr TransformStream::create(VXDataTransform* transform, VXStream* stream, VXUINT32 bufferSize)
{
    VX_RAISE_IF(!transform || !stream || !bufferSize, VX_E_INVALID_PARAMETER, "!pTransform || !pStream || !bufferSize");
    // A smaller buffer would round down to a capacity of 0.
    VX_RAISE_IF(bufferSize < transform->inputBlockSize(), VX_E_INVALID_PARAMETER);
    return vxMake<TransformStream>(transform, stream, bufferSize);
}

TransformStream::TransformStream(VXDataTransform* transform, VXStream* stream, VXUINT32 bufferSize)
    : FilteredStream(stream), m_transform(transform)
{
    const VXUINT32 inputBlock = std::max(transform->inputBlockSize(), 1U);
    const VXUINT32 outputBlock = std::max(transform->outputBlockSize(), 1U);
    const bool hasBlocks = inputBlock > 1 || outputBlock > 1;

    // With a `bufferSize` of 100 and 16-byte blocks on both sides, the capacity is 96 and both
    // buffers get 112 bytes.
    m_capacity = bufferSize - bufferSize % inputBlock;
    m_input.resize(VXUINT64{m_capacity} + (inputBlock > 1 ? inputBlock : 0));
    m_output.resize(VXUINT64{bufferSize} - bufferSize % outputBlock + (hasBlocks ? outputBlock : 0));
}

TransformStream::~TransformStream()
{
    closeQuietly();
}

void TransformStream::checkOpen(std::source_location where) const
{
    if (!m_pStream || !m_pStream->isOpen())
        vxRaise(VX_E_STREAM_CLOSED, "!m_pStream || !m_pStream->isOpen()", where);
}

// The result is a view into `m_output`, which the next call overwrites.
VXBytes TransformStream::transform(VXBytes input, bool final)
{
    return m_output.bytes().first(
        m_transform->transform(input.data(), size32(input), m_output.data(), m_output.size(), final));
}

VXUINT32 TransformStream::write(const void* buffer, VXUINT32 size)
{
    checkOpen();
    if (size == 0) {
        writeCollected(true);
        return 0;
    }
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(!m_transform, VX_E_NULL_POINTER);

    // A full buffer waits until more follows, so that the final call always has data to finish.
    for (VXBytes given = vxBytes(buffer, size); !given.empty();) {
        if (m_collected == m_capacity)
            writeCollected(false);
        VXMutableBytes room(m_input.data() + m_collected, m_capacity - m_collected);
        m_collected += moveBytes(given, room);
    }
    m_position += size;
    return size;
}

void TransformStream::writeCollected(bool final)
{
    // The count is reset before the transform runs, so after a failure here `close` does not send
    // the same bytes through it again.
    if (m_collected != 0)
        vxWriteFully(m_pStream, transform(m_input.bytes().first(std::exchange(m_collected, 0)), final));
}

VXUINT32 TransformStream::read(void* buffer, VXUINT32 size)
{
    checkOpen();
    VXMutableBytes wanted = mutableBytes(buffer, size);
    VXUINT32 count = moveBytes(m_unread, wanted);
    // A refill may yield nothing when the transform holds output back, so only the final call ends
    // the loop early.
    while (!wanted.empty() && !m_ended) {
        refill();
        count += moveBytes(m_unread, wanted);
    }
    m_position += count;
    return count;
}

void TransformStream::refill()
{
    const VXUINT32 filled =
        m_heldBack + vxReadFully(m_pStream, m_input.data() + m_heldBack, m_input.size() - m_heldBack);
    // A short count means the end of the source. With a capacity of 96 and 16-byte blocks, 112
    // bytes make one call with 96 and a final one with the held 16.
    m_ended = filled < m_input.size();
    m_unread = transform(m_input.bytes().first(m_ended ? filled : m_capacity), m_ended);

    // The block beyond the capacity may be the last, with the padding in it.
    m_heldBack = m_ended ? 0 : filled - m_capacity;
    std::memmove(m_input.data(), m_input.data() + m_capacity, m_heldBack);
}

void TransformStream::flush()
{
    // The empty write makes the final call, so it must come before the release. Afterwards a write
    // with data raises an error.
    if (m_pStream && m_collected != 0)
        write(nullptr, 0);
    m_transform.release();
}

VXUINT64 TransformStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    VX_RAISE_IF(offset != 0 || origin != VX_SEEK_DIR_CURRENT || segment != VX_SEEK_SEGMENT_CURRENT,
                VX_E_STREAM_CANNOT_SEEK);
    return m_position;
}

void TransformStream::close()
{
    // The last data still have to reach the stream below, so this comes before the base class
    // closes.
    flush();
    FilteredStream::close();
}

VXUINT32 TransformStream::getStat(VXStat* stat)
{
    constexpr VXUINT32 kLost =
        VX_STREAM_REWIND | VX_STREAM_SEEK | VX_STREAM_SEGMENTED | VX_STREAM_RESIZE | VX_STREAM_SHARED;
    // The source may be at its end while bytes still wait here, and the reader must not be told so
    // yet.
    const bool holdsData = !m_unread.empty() || m_heldBack != 0;
    return inner().getStat(stat) & ~(kLost | (holdsData ? VX_STREAM_EOF : 0));
}
