/*
 * Buffers the inner stream so that ZIP signatures can be found by looking ahead, without seeking.
 * Bytes enter through fill and leave through consume, which moves the buffer's start and the
 * running count m_consumed together. As the inner stream may stand ahead of the next unread byte,
 * positions are worked out from m_runs, which ties ranges of that count to offsets and segments.
 * skipArchive builds on the search and needs an inner stream that can seek.
 */
#include "zip/read/ZipScanStream.h"

#include "zip/records/ZipFormat.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXInterrupt.h>
#include <Arcavel/VXMultiStream.h>

#include <algorithm>

VXPtr<ZipScanStream> ZipScanStream::create(VXStream* pStream)
{
    VX_RAISE_IF(!pStream, VX_E_INVALID_PARAMETER);
    return vxMake<ZipScanStream>(pStream);
}

ZipScanStream::ZipScanStream(VXStream* inner)
    : VXInterface(inner),
      m_buffer(std::make_unique_for_overwrite<VXBYTE[]>(kCapacity)), m_runs{{0, m_startPosition, m_startSegment}},
      m_segmented(vx_qi<VXMultiStream>(inner) != nullptr)
{}

VXUINT32 ZipScanStream::read(void* buffer, VXUINT32 size)
{
    if (size == 0)
        return 0;
    const VXBytes available = peek(1);
    const auto count = static_cast<VXUINT32>(std::min<std::size_t>(size, available.size()));
    std::ranges::copy(available.first(count), static_cast<LPBYTE>(buffer));
    consume(count);
    return count;
}

VXUINT32 ZipScanStream::write(const void*, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_WRITE);
}

VXUINT64 ZipScanStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    const Run run = currentRun();
    // With a run that starts at count 100 and offset 5000, a count of 130 gives position 5030.
    if (vxIsTell(offset, origin, segment))
        return run.offset + (m_consumed - run.start);

    VX_RAISE_IF(origin == VX_SEEK_DIR_CURRENT, VX_E_STREAM_CANNOT_SEEK);
    // The inner stream may have been read into a later segment already, so the current one is that
    // of the next unread byte.
    const VXUINT64 position = inner().seek(offset, origin, segment == VX_SEEK_SEGMENT_CURRENT ? run.segment : segment);
    m_begin = m_end = 0;
    // The count runs on over a seek; a single new run ties it to the new position, as the old runs
    // describe bytes now dropped.
    m_runs = {{m_consumed, position, inner().getSegment()}};
    return position;
}

VXUINT32 ZipScanStream::getStat(VXStat* stat)
{
    const VXUINT32 flags = inner().getStat(stat) & ~(VX_STREAM_SEEK | VX_STREAM_WRITE | VX_STREAM_RESIZE);
    return buffered().empty() ? flags : flags & ~VX_STREAM_EOF;
}

VXBytes ZipScanStream::peek(VXUINT32 size)
{
    while (buffered().size() < size && fill()) {
    }
    return buffered();
}

std::optional<VXUINT32> ZipScanStream::peekSignature()
{
    ByteReader next(peek(ZIP_SIG_SIZE));
    return next.remaining() >= ZIP_SIG_SIZE ? std::optional(next.u32le()) : std::nullopt;
}

bool ZipScanStream::skip(VXUINT64 size)
{
    while (size > 0) {
        const auto count = static_cast<VXUINT32>(std::min<VXUINT64>(size, peek(1).size()));
        if (count == 0)
            return false;
        consume(count);
        size -= count;
    }
    return true;
}

std::optional<VXUINT32> ZipScanStream::findRecord(std::initializer_list<VXUINT32> signatures, VXUINT64 limit)
{
    for (const VXUINT64 start = m_consumed; m_consumed - start <= limit;) {
        const std::optional<VXUINT32> signature = peekSignature();
        if (!signature || std::ranges::count(signatures, *signature) > 0)
            return signature;
        const VXBytes rest = buffered().subspan(1);
        // The front byte is ruled out, so the search goes on to the next one that can begin a
        // signature. With 41 42 50 4B buffered it passes two bytes and stops at 50; without a
        // candidate it passes the whole buffer.
        const auto* candidate = static_cast<LPCBYTE>(std::memchr(rest.data(), ZIP_SIG_FIRST_BYTE, rest.size()));
        consume(1 + (candidate ? candidate - rest.data() : rest.size()));
    }
    return std::nullopt;
}

bool ZipScanStream::skipArchive(VXUINT64 size)
{
    constexpr VXUINT32 kDirectorySizeOffset = 12;
    const bool returns = inner().getStat() & VX_STREAM_SEEK;
    if (!returns || size < ZIP_LOCAL_HEADER_SIZE + ZIP_CENTRAL_END_SIZE || peekSignature() != ZIP_LOCAL_SIG)
        return false;
    const VXUINT64 start = m_consumed;
    const std::pair from(tell(), getSegment());
    std::optional<std::pair<VXUINT64, VXUINT32>> whole;
    while (findRecord({ZIP_CENTRAL_END_SIG}, size - (m_consumed - start))) {
        ByteReader end(peek(ZIP_CENTRAL_END_SIZE));
        const VXUINT64 at = m_consumed - start;
        if (end.remaining() < ZIP_CENTRAL_END_SIZE)
            break;
        end.skip(kDirectorySizeOffset);
        // Size plus offset is the same in whichever order the two reads run. Counted from this
        // archive's start, it is where the end record lies: 200 + 1000 matches one at 1200. An
        // archive stored deeper counts from a later start, so its sum falls short.
        const VXUINT64 directoryEnd = VXUINT64{end.u32le()} + end.u32le();
        const VXUINT32 recordSize = ZIP_CENTRAL_END_SIZE + end.u16le();
        if (at + recordSize > size)
            break;
        if (directoryEnd == at) {
            skip(recordSize);
            return true;
        }
        if (!whole && holds(recordSize))
            whole.emplace(tell() + recordSize, getSegment());
        skip(ZIP_SIG_SIZE);
    }
    if (whole) {
        seek(static_cast<VXINT64>(whole->first), VX_SEEK_DIR_BEGIN, whole->second);
        return true;
    }
    // Data that the input cuts short hold an archive cut with them, which goes as far as the input. Otherwise they
    // hold none that ends with them, and are looked through as they are.
    if (!skip(size - (m_consumed - start)))
        return true;
    seek(static_cast<VXINT64>(from.first), VX_SEEK_DIR_BEGIN, from.second);
    return false;
}

/// A record may be longer than the buffer holds, so this looks past the buffer and comes back.
bool ZipScanStream::holds(VXUINT32 size)
{
    if (peek(size).size() >= size)
        return true;
    // A buffer that is not full means that the input ended. A full one proves nothing: with 65535
    // bytes of comment a record takes 22 + 65535 = 65557 bytes, more than the 65536 that fit.
    if (buffered().size() < kCapacity)
        return false;
    const std::pair from(tell(), getSegment());
    const bool whole = skip(size);
    seek(static_cast<VXINT64>(from.first), VX_SEEK_DIR_BEGIN, from.second);
    return whole;
}

void ZipScanStream::consume(VXUINT32 size)
{
    m_begin += size;
    m_consumed += size;
}

bool ZipScanStream::fill()
{
    // A walk through every byte of a large input reads nothing else, and so asks no listener whether to go on.
    vxCheckInterrupt();
    std::memmove(m_buffer.get(), buffered().data(), buffered().size());
    m_end -= m_begin;
    m_begin = 0;

    const VXUINT32 room = kCapacity - m_end;
    if (room == 0)
        return false;
    LPBYTE target = m_buffer.get() + m_end;
    const VXUINT32 count = m_segmented ? readWithinSegment(target, room) : inner().read(target, room);
    m_end += count;
    return count > 0;
}

/// A segmented stream does not tell where in one read it crossed into the next segment, so no read may cross.
VXUINT32 ZipScanStream::readWithinSegment(LPBYTE target, VXUINT32 room)
{
    VXStream& source = inner();
    // This read may itself move the stream into the next segment; afterwards getSegment names the
    // one the byte came from.
    if (source.read(target, 1) == 0)
        return 0;

    const VXUINT64 position = source.tell();
    // As fill has set m_begin to 0, m_end is the number of unread bytes, and the sum is the count
    // at which the new byte stands.
    if (source.getSegment() != m_runs.back().segment)
        m_runs.push_back({m_consumed + m_end, position - 1, source.getSegment()});
    const VXUINT64 rest = source.seek(0, VX_SEEK_DIR_END) - position;
    source.seek(position, VX_SEEK_DIR_BEGIN);
    const auto wanted = static_cast<VXUINT32>(std::min<VXUINT64>(rest, room - 1));
    return 1 + (wanted > 0 ? source.read(target + 1, wanted) : 0);
}

const ZipScanStream::Run& ZipScanStream::currentRun()
{
    // A run ends where its successor starts, so a count equal to that start drops the first. The
    // last run stays, which keeps front valid.
    while (m_runs.size() > 1 && m_runs[1].start <= m_consumed)
        m_runs.pop_front();
    return m_runs.front();
}
