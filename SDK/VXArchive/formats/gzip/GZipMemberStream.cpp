/*
 * Joins the compressed members of a gzip file into one run of plain bytes and checks each trailer.
 * algorithmStart builds an inflater over a window; read then inflates in place or takes chunks
 * from a ring that inflateAhead fills on a second thread. Both ways call nextMember at a member's
 * end, which decides whether another follows. Until pause has joined the thread, the window,
 * inflater, CRC and member state belong to it, while the ring's counters and flags are shared
 * under m_lock. A failure met ahead leads through fallBack to reading in place.
 */
#include "formats/gzip/GZipMemberStream.h"

#include "compress/BXLExtractStream.h"
#include "core/Crc32.h"
#include "engine/WorkerThread.h"
#include "formats/gzip/GZipArchiveItem.h"
#include "streams/BufferWindowStream.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXArchiveFormats.h>

#include <algorithm>
#include <cstring>
#include <span>

namespace {

constexpr VXUINT32 kWindowSize = 2 * VX_COMPRESS_BUFFER_SIZE;
/// Large enough that the thread and the reader seldom wait for each other, small enough to stay in the caches.
constexpr VXUINT32 kChunkSize = 4 * VX_COMPRESS_BUFFER_SIZE;
// Both bits are needed for reading ahead, because fallBack must be able to return to the first
// member's data.
constexpr VXUINT32 kRandomAccess = VX_STREAM_SEEK | VX_STREAM_REWIND;

/// Zeros fill up a record or a block of the medium. Reads to the end, or to the first byte that is not zero.
bool isZeroToTheEnd(VXStream* stream)
{
    VXBYTE bytes[VX_COMPRESS_BUFFER_SIZE];
    while (const VXUINT32 count = stream->read(bytes, sizeof bytes)) {
        if (std::ranges::any_of(std::span(bytes, count), [](VXBYTE byte) { return byte != 0; }))
            return false;
    }
    return true;
}

} // namespace

VXStreamPtr vxOpenGZipContent(VXSession*, VXStream* file)
{
    // The temporary item serves only to move the file past the header; a refused header gives an
    // empty pointer.
    if (vxMake<GZipArchiveItem>()->readHeader(file) != VX_S_OK)
        return {};
    return GZipMemberStream::create(file);
}

GZipMemberStream::~GZipMemberStream()
{
    // The thread may be waiting for a free chunk. The destructor of std::jthread would join it
    // without setting m_stop, and so could wait forever.
    pause();
}

VXUINT32 GZipMemberStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    return m_ahead == Ahead::off ? readInPlace(buffer, size) : readAhead(buffer, size);
}

VXUINT64 GZipMemberStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    if (offset == 0 && origin == VX_SEEK_DIR_BEGIN)
        pause();
    return CompressStream::seek(offset, origin, segment);
}

void GZipMemberStream::flush()
{
    pause();
    CompressStream::flush();
}

VXUINT32 GZipMemberStream::getStat(VXStat* stat)
{
    // Filling in `stat` may involve the stream below, which the thread must not be using at that
    // moment.
    if (stat)
        pause();
    if (m_ahead != Ahead::running)
        return CompressStream::getStat(stat);
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    const std::scoped_lock lock(m_lock);
    // The end is reported only once the thread is done, since the stream below cannot be asked
    // while the thread reads it.
    return m_statusBits | (m_done && m_belowEnded ? VX_STREAM_EOF : 0);
}

void GZipMemberStream::algorithmStart()
{
    m_origin = m_pStream->tell();
    m_originSegment = m_pStream->getSegment();
    // This holds the status of the stream below just long enough to choose the mode; the last line
    // replaces it with this stream's own status, which getStat returns while the thread runs.
    m_statusBits = m_pStream->getStat();
    openInflater();
    m_first = m_used = 0;
    m_stop = m_done = m_failed = m_belowEnded = false;
    m_aheadCompressBytes = 0;
    m_ahead = (m_statusBits & kRandomAccess) == kRandomAccess ? Ahead::idle : Ahead::off;
    m_statusBits = CompressStream::getStat() & ~VX_STREAM_EOF;
}

void GZipMemberStream::algorithmEnd()
{
    // The thread reads through the inflater and the window, so it has to be joined before they are
    // released.
    pause();
    m_ahead = Ahead::off;
    m_inflater.release();
    m_window.release();
}

void GZipMemberStream::openInflater()
{
    m_window = BufferWindowStream::create(m_pStream, kWindowSize);
    m_inflater = BXLExtractStream::create(m_window, VX_COMPRESS_METHOD_DEFLATE, VX_COMPRESS_BUFFER_SIZE);
    m_crc = VX_CRC32_INITIAL;
    m_memberSize = 0;
    m_state = State::inMember;
}

VXUINT32 GZipMemberStream::readInPlace(void* buffer, VXUINT32 size)
{
    // A read of 0 bytes marks a member's end. If another member follows, the loop goes on with it
    // in the same call, so an empty member does not look like the end of the file. A failed state
    // is kept, so later reads raise the same error again.
    for (; size > 0 && m_state == State::inMember; m_state = nextMember(m_compressBytes)) {
        if (const VXUINT32 count = m_inflater->read(buffer, size); count > 0) {
            m_crc = vxcrc32(static_cast<LPCBYTE>(buffer), count, m_crc);
            m_memberSize += count;
            m_normalBytes += count;
            return count;
        }
    }
    VX_RAISE_IF(m_state == State::wrongSize, VX_E_ARCHIVE_SIZE);
    VX_RAISE_IF(m_state == State::damaged, VX_E_ARCHIVE_CHECKSUM);
    VX_RAISE_IF(m_state == State::followedByJunk, VX_E_COMPRESS_TRAILING_DATA);
    return 0;
}

GZipMemberStream::State GZipMemberStream::nextMember(VXUINT64& compressBytes)
{
    // The count is taken before the inflater is reset for the next member.
    compressBytes += m_inflater->getCompressBytes();

    // The trailer, and the first bytes of the header that may follow it.
    VXBYTE bytes[GZipArchiveItem::kTrailerSize + sizeof GZipArchiveItem::kMagic];
    // Up to 10 bytes are read, 8 of trailer and 2 of magic. After a whole trailer, 10 bytes leave
    // 2 over, 9 leave 1 and 8 leave none, which is the plain end of the file.
    ByteReader trailer(vxBytes(bytes, vxReadFully(m_window, bytes, sizeof bytes)));
    const bool mayGoOn = trailer.remaining() == sizeof bytes;
    // A trailer cut short is damage too, even where the CRC is still there: the size is what a cut takes first.
    const bool isWhole = trailer.remaining() >= GZipArchiveItem::kTrailerSize;
    const bool crcMatches = isWhole && trailer.u32le() == ~m_crc;
    // The trailer stores the size modulo 4 GiB, so a member of 5 GiB matches a stored 1073741824.
    const bool sizeMatches = isWhole && trailer.u32le() == static_cast<VXUINT32>(m_memberSize);
    if (crcMatches && !sizeMatches)
        return State::wrongSize;
    if (!crcMatches || !sizeMatches)
        return State::damaged;
    const VXINT64 after = static_cast<VXINT64>(trailer.remaining());
    if (after == 0)
        return State::ended;
    if (!mayGoOn || trailer.u16le() != GZipArchiveItem::kMagic) {
        // The bytes read past the trailer go back first, so that the search for padding sees them
        // too.
        m_window->seek(-after, VX_SEEK_DIR_CURRENT);
        return isZeroToTheEnd(m_window) ? State::ended : State::followedByJunk;
    }

    // readHeader reads the magic itself, so the window steps back over it.
    m_window->seek(-after, VX_SEEK_DIR_CURRENT);
    if (vxMake<GZipArchiveItem>()->readHeader(m_window) != VX_S_OK)
        return State::followedByJunk;
    m_inflater->reset(m_window, kNoLevel, 0);
    m_crc = VX_CRC32_INITIAL;
    m_memberSize = 0;
    return State::inMember;
}

VXUINT32 GZipMemberStream::readAhead(void* buffer, VXUINT32 size)
{
    if (m_ahead == Ahead::idle)
        startThread();
    // startThread switches to this mode when it cannot get its buffers or its thread.
    if (m_ahead == Ahead::off)
        return readInPlace(buffer, size);

    auto* out = static_cast<LPBYTE>(buffer);
    VXUINT32 copied = 0;
    std::unique_lock lock(m_lock);
    while (copied < size) {
        // After a pause at the end of the data no thread runs, but m_done is still set, so this
        // does not block.
        m_filled.wait(lock, [this] { return m_used > 0 || m_done; });
        if (m_used == 0) {
            if (!m_failed)
                break;
            // pause takes the same lock, so it must be free here. Bytes copied in this call are
            // not yet in m_normalBytes: fallBack therefore stops where this read began, and
            // readInPlace fills the buffer again from its start.
            lock.unlock();
            fallBack();
            return readInPlace(buffer, size);
        }
        Chunk& chunk = m_ring[m_first];
        if (chunk.count == 0) {
            // The end of a member: a read that has data stops there, as it does without the thread.
            if (copied > 0)
                break;
            // The compressed count moves only when the reader passes the member's end, as it does
            // in place.
            m_compressBytes = chunk.compressBytes;
        } else {
            // The thread does not touch a chunk until it is handed back.
            lock.unlock();
            const VXUINT32 count = std::min(size - copied, chunk.count - chunk.taken);
            std::memcpy(out + copied, chunk.bytes.data() + chunk.taken, count);
            chunk.taken += count;
            copied += count;
            lock.lock();
            // Data left in the chunk mean that the buffer is full: with 50 bytes wanted and 80 in
            // the chunk, 30 stay. The loop then ends and the chunk remains the oldest.
            if (chunk.taken < chunk.count)
                continue;
        }
        m_first = (m_first + 1) % kChunks;
        --m_used;
        m_emptied.notify_one();
    }
    m_normalBytes += copied;
    return copied;
}

void GZipMemberStream::startThread()
{
    try {
        for (Chunk& chunk : m_ring) {
            // The buffers are allocated at the first start and kept, as chunks filled before a
            // pause may still wait in them.
            if (chunk.bytes.size() != kChunkSize)
                chunk.bytes.resize(kChunkSize);
        }
    } catch (const VXException&) {
        // Nothing has been read ahead yet, so the stream goes on in place.
        m_ahead = Ahead::off;
        return;
    }
    m_stop = false;
    VXStream* below = m_pStream;
    try {
        m_thread = vxStartWorkerThread([this, below] { inflateAhead(below); });
    } catch (const VXException&) {
        // Chunks may be waiting that were read ahead before a pause.
        fallBack();
        return;
    }
    m_ahead = Ahead::running;
}

// Must be called without m_lock. Filled chunks stay in the ring, and a chunk being inflated is
// finished first, since m_stop is looked at only between chunks.
void GZipMemberStream::pause() noexcept
{
    if (m_ahead != Ahead::running)
        return;
    {
        // Under the lock the flag cannot change between the thread's test of it and its wait,
        // which would lose the wake-up.
        const std::scoped_lock lock(m_lock);
        m_stop = true;
    }
    m_emptied.notify_all();
    m_thread.join();
    m_stop = false;
    // After the join m_done can be read without the lock. If it is set there is nothing to go on
    // with, so the thread is not started again.
    m_ahead = m_done ? Ahead::finished : Ahead::idle;
}

void GZipMemberStream::inflateAhead(VXStream* below) noexcept
{
    bool failed = false;
    bool belowEnded = false;
    try {
        while (m_state == State::inMember) {
            Chunk* chunk = nullptr;
            {
                std::unique_lock lock(m_lock);
                m_emptied.wait(lock, [this] { return m_stop || m_used < kChunks; });
                // m_done stays false and m_state stays in the member, so a later thread goes on
                // from this point.
                if (m_stop)
                    return;
                // The first free slot. The reader raises m_first and lowers m_used together, so
                // the slot holds after unlocking: 4 and 3 give slot 1, and so do 5 and 2 once a
                // chunk is handed back.
                chunk = &m_ring[(m_first + m_used) % kChunks];
            }
            chunk->taken = 0;
            chunk->count = m_inflater->read(chunk->bytes.data(), kChunkSize);
            if (chunk->count > 0) {
                m_crc = vxcrc32(chunk->bytes.data(), chunk->count, m_crc);
                m_memberSize += chunk->count;
            } else {
                m_state = nextMember(m_aheadCompressBytes);
            }
            chunk->compressBytes = m_aheadCompressBytes;
            {
                const std::scoped_lock lock(m_lock);
                // Only this makes the chunk visible to the reader; until then it is filled without
                // the lock.
                ++m_used;
            }
            m_filled.notify_one();
        }
        failed = m_state != State::ended;
        belowEnded = (below->getStat() & VX_STREAM_EOF) != 0;
    } catch (...) {
        // The reader meets it again, in place, when it gets here.
        failed = true;
    }
    {
        const std::scoped_lock lock(m_lock);
        m_done = true;
        m_failed = failed;
        m_belowEnded = belowEnded;
    }
    m_filled.notify_one();
}

void GZipMemberStream::fallBack()
{
    pause();
    m_ahead = Ahead::off;
    // Chunks read ahead are dropped, because their data will be inflated again.
    m_first = m_used = 0;
    m_done = m_failed = false;

    const VXUINT64 reached = m_normalBytes;
    m_pStream->seek(static_cast<VXINT64>(m_origin), VX_SEEK_DIR_BEGIN, m_originSegment);
    openInflater();
    m_compressBytes = m_normalBytes = 0;
    // The ring is empty now, so its first buffer is free to take the data that the reader already
    // has.
    VXBuffer& scratch = m_ring.front().bytes;
    while (m_normalBytes < reached) {
        const auto step = static_cast<VXUINT32>(std::min<VXUINT64>(scratch.size(), reached - m_normalBytes));
        // Data that end sooner than the first time must not keep the loop running.
        if (readInPlace(scratch.data(), step) == 0)
            break;
    }
}
