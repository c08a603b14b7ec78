/*
 * Implements the stored method and the services that the other methods build on. `reset` attaches
 * a stream and starts the engine, and `closeNoFlush` undoes both without writing what is
 * unfinished. In between, `readCompressed` and `writeCompressed` move the compressed bytes and
 * keep their count, while the normal bytes are counted by the data operations.
 */
#include "compress/CompressStream.h"

#include "core/ScopeExit.h"

CompressStreamPtr CompressStream::create(VXStream* stream, VXBOOL compress)
{
    return start<CompressStream>(stream, kNoLevel, 0, VX_COMPRESS_METHOD_STORE, compress);
}

VXUINT32 CompressStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    VX_RAISE_IF(m_compress, VX_E_STREAM_CANNOT_READ, "m_flags & FLAG_COMPRESS");
    // A short count is passed on as it is and does not mark the input as ended, unlike in
    // `readCompressed`.
    const VXUINT32 count = m_pStream->read(buffer, size);
    m_compressBytes += count;
    m_normalBytes += count;
    return count;
}

VXUINT32 CompressStream::write(const void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    VX_RAISE_IF(!m_compress, VX_E_STREAM_CANNOT_WRITE, "!(m_flags & FLAG_COMPRESS)");
    writeCompressed(buffer, size);
    m_normalBytes += size;
    return size;
}

void CompressStream::flush()
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    m_pStream->flush();
}

VXUINT64 CompressStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    VX_RAISE_IF(segment != 0 && segment != VX_SEEK_SEGMENT_CURRENT, VX_E_STREAM_CANNOT_SEEK);
    // Two moves are possible: back to the start, if the stream below can rewind, and by 0 from the
    // current place, which only asks for the position.
    if (offset == 0 && origin == VX_SEEK_DIR_BEGIN && (m_pStream->getStat() & VX_STREAM_REWIND) != 0) {
        // Must precede `reset`, which takes the current place as the new start.
        m_pStream->seek(static_cast<VXINT64>(m_startPosition), VX_SEEK_DIR_BEGIN, m_startSegment);
        reset(m_pStream, m_level, m_options);
    } else if (offset != 0 || origin != VX_SEEK_DIR_CURRENT) {
        vxRaise(VX_E_STREAM_CANNOT_SEEK);
    }
    // The position is measured on the side of the stream below when compressing, and in expanded
    // bytes when extracting.
    return m_compress ? getCompressBytes() : getNormalBytes();
}

VXBOOL CompressStream::setSize(VXUINT64)
{
    vxRaise(VX_E_STREAM_CANNOT_SET_SIZE);
}

VXUINT32 CompressStream::getStat(VXStat* stat)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    constexpr VXUINT32 kRandomAccess = VX_STREAM_SEEK | VX_STREAM_SEGMENTED | VX_STREAM_RESIZE;
    // A compressor hides the reading abilities of the stream below and an extractor the writing
    // one; neither offers random access.
    const VXUINT32 otherDirection = m_compress ? VX_STREAM_READ | VX_STREAM_STORED : VX_STREAM_WRITE;
    return m_pStream->getStat(stat) & ~(kRandomAccess | otherDirection);
}

VXBOOL CompressStream::reserve(VXUINT32, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_SET_SIZE);
}

void CompressStream::reset(VXStream* stream, VXUINT16 level, VXUINT16 options)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "pStream == __null");
    // On a rewind the only reference to the stream may be our own.
    const VXStreamPtr held = stream;
    // Ends an engine that is still running before `algorithmStart` sets up its state anew.
    closeNoFlush();

    m_startPosition = stream->tell();
    m_startSegment = stream->getSegment();
    m_level = level;
    m_options = options;
    m_compressBytes = m_normalBytes = 0;
    m_inputEnded = false;

    // A stream that is open has an engine: when the start fails, it is closed again.
    m_pStream = held;
    ScopeExit closeOnFailure([this] { m_pStream.release(); });
    algorithmStart();
    closeOnFailure.dismiss();
    // Set only now, so that `algorithmEnd` is not called for an engine whose start failed.
    m_started = true;
}

void CompressStream::closeNoFlush()
{
    m_pStream.release();
    endAlgorithm();
}

float CompressStream::getCompressRatio()
{
    constexpr float kPercent = 100;
    const auto normal = static_cast<float>(getNormalBytes());
    // The share saved: 200 bytes stored in 50 give 75. Data that grew give a negative value.
    return (normal - static_cast<float>(getCompressBytes())) / normal * kPercent;
}

void CompressStream::endAlgorithm()
{
    // The flag is cleared before the call, so a second close cannot end the engine twice.
    if (std::exchange(m_started, false))
        algorithmEnd();
}

void CompressStream::closeQuietly() noexcept
{
    const ScopeExit quietly([this] { close(); });
}

VXUINT32 CompressStream::readCompressed(void* buffer, VXUINT32 size)
{
    if (m_inputEnded)
        return 0;
    const VXUINT32 count = vxReadFully(m_pStream, buffer, size);
    m_compressBytes += count;
    // An input of exactly two buffers fills both reads; the third gets 0 bytes and sets this.
    m_inputEnded = count < size;
    return count;
}

VXBOOL CompressStream::giveBackInput(VXUINT32 count)
{
    // The byte count is left alone, so the caller must correct `m_compressBytes`.
    if (count == 0 || (m_pStream->getStat() & VX_STREAM_SEEK) == 0)
        return false;
    // Widened before the negation, as minus 5 in 32 unsigned bits would be 4294967291, a seek
    // forward.
    m_pStream->seek(-VXINT64{count}, VX_SEEK_DIR_CURRENT);
    return true;
}

void CompressStream::writeCompressed(const void* data, VXUINT32 size)
{
    vxWriteFully(m_pStream, data, size);
    m_compressBytes += size;
}
