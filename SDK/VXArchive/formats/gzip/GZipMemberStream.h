#pragma once

#include "compress/CompressStream.h"

#include <Arcavel/VXBuffer.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

/// Expands the members of a gzip file, one after another, from the compressed data of the first. Once a member's data
/// have been handed out, a trailer whose checksum differs, or that is cut short, raises `VX_E_ARCHIVE_CHECKSUM`, and
/// one whose size alone differs `VX_E_ARCHIVE_SIZE`. Zeros after the last member are padding; anything else that
/// begins no sound member raises `VX_E_COMPRESS_TRAILING_DATA` once all before it has been handed out.
///
/// Over a stream that can seek, a thread of its own inflates a few buffers ahead of the reader. While it runs, the
/// stream below is its alone: nobody else may move, read or close it until this stream is closed or destroyed.
/// When the thread meets a failure, the reader is not told at once: once it reaches the buffers that are missing, the
/// stream starts again from the beginning of the data, without the thread, and inflates up to where the reader
/// stands, so that the failure is raised at the same read and in the same way as without the thread. The thread is
/// stopped and joined when the stream rewinds, is closed or reset, asks the stream below for its status, or is
/// destroyed. The stream itself is used by one thread at a time, as any other.
class GZipMemberStream final : public CompressStream {
public:
    static CompressStreamPtr create(VXStream* stream) { return start<GZipMemberStream>(stream, kNoLevel, 0); }
    GZipMemberStream() : CompressStream(VX_COMPRESS_METHOD_DEFLATE, false) {}
    GZipMemberStream(const GZipMemberStream&) = delete;
    GZipMemberStream& operator=(const GZipMemberStream&) = delete;
    ~GZipMemberStream() override;

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    void flush() override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

private:
    enum class State {
        inMember,
        ended,
        wrongSize,
        damaged,
        followedByJunk,
    };

    /// What the thread has inflated: data of one member, or, with no data, the end of a member.
    struct Chunk {
        VXBuffer bytes;
        VXUINT32 count = 0;
        VXUINT32 taken = 0;
        VXUINT64 compressBytes = 0; ///< The count of compressed bytes once the reader has passed a member's end.
    };

    enum class Ahead {
        off,      ///< Inflated in place, at each read.
        idle,     ///< The thread is not running, but may go on from where it stopped.
        running,  ///< The thread runs.
        finished, ///< The thread has stopped at the end of the data or at a failure.
    };

    static constexpr std::size_t kChunks = 6;

    void algorithmStart() override;
    void algorithmEnd() override;
    void openInflater();
    State nextMember(VXUINT64& compressBytes);
    VXUINT32 readInPlace(void* buffer, VXUINT32 size);

    VXUINT32 readAhead(void* buffer, VXUINT32 size);
    void startThread();
    /// Stops the thread where it stands and joins it; it may go on later.
    void pause() noexcept;
    /// Runs on the thread, which reads `below` through the window.
    void inflateAhead(VXStream* below) noexcept;
    /// Starts again from the beginning without the thread, and inflates up to where the reader stands.
    void fallBack();

    VXStreamPtr m_window; ///< Lets the inflater give back what it read beyond a member, even from a pipe.
    CompressStreamPtr m_inflater;
    VXUINT32 m_crc = 0;
    VXUINT64 m_memberSize = 0; ///< What the current member has expanded to so far.
    State m_state = State::ended;
    VXUINT64 m_origin = 0; ///< Where the data of the first member begin in the stream below.
    VXUINT32 m_originSegment = 0;
    VXUINT32 m_statusBits = 0; ///< The status of the stream below when the thread was started, but for its end.

    // The thread owns the fields above from its start until it is joined; the ring below is shared under the lock.
    Ahead m_ahead = Ahead::off;
    std::mutex m_lock;
    std::condition_variable m_filled;
    std::condition_variable m_emptied;
    std::array<Chunk, kChunks> m_ring;
    std::size_t m_first = 0;   ///< The oldest chunk not yet handed out.
    std::size_t m_used = 0;    ///< The chunks filled and not yet handed out.
    bool m_stop = false;       ///< Asks the thread to stop at the next chunk.
    bool m_done = false;       ///< The thread has met the end of the data or a failure.
    bool m_failed = false;     ///< That was a failure, which the reader meets again when it gets there.
    bool m_belowEnded = false; ///< The stream below was at its end when the thread stopped.
    VXUINT64 m_aheadCompressBytes = 0;
    std::jthread m_thread;
};
