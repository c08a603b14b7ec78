#pragma once

#include "streams/FilteredStream.h"

#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

/// Reads ZIP data front to back through a buffer that its user can look into, and so finds records even on a pipe.
/// Position and segment are those of the next byte to be read. Nobody else may move the inner stream meanwhile.
class ZipScanStream final : public VXInterface<ZipScanStream, VX_IID_ZIP_SCAN_STREAM, FilteredStream> {
public:
    /// The most that `peek` can be asked for.
    static constexpr VXUINT32 kCapacity = 64 * 1024;

    static VXPtr<ZipScanStream> create(VXStream* inner);
    explicit ZipScanStream(VXStream* inner);

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// Takes only absolute positions, and only as far as the inner stream can seek.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXUINT32 getSegment() override { return currentRun().segment; }
    VXUINT32 getStat(VXStat* stat = nullptr) override;

    /// The next bytes, which stay unread: at least `size`, unless the input ends or `size` passes `kCapacity`, when
    /// the buffer's whole content. Good until the next operation.
    VXBytes peek(VXUINT32 size);
    /// The next four bytes as a record signature, unless the input ends.
    std::optional<VXUINT32> peekSignature();
    /// Reads past `size` bytes; false when the input ends before.
    bool skip(VXUINT64 size);
    /// Moves up to the next of these signatures and returns it; nothing when none begins within `limit` bytes.
    std::optional<VXUINT32> findRecord(std::initializer_list<VXUINT32> signatures, VXUINT64 limit = VX_COPY_ALL);
    /// Where the `size` bytes of an entry's stored data begin with a local header, as those of an entry that is an
    /// archive of its own do, moves behind that archive's end record within them: the first whose directory ends
    /// where it begins, counted from here, or else the first that is whole. Where the input ends within them instead,
    /// moves to its end: the archive is cut short with them. Its headers are then not taken for those of the archive
    /// around it. False, without moving, where the data hold no such archive, or the input cannot go back.
    bool skipArchive(VXUINT64 size);

private:
    /// Says where in the inner stream the bytes from `start` on, counted over all input, came from.
    struct Run {
        VXUINT64 start;
        VXUINT64 offset;
        VXUINT32 segment;
    };

    VXBytes buffered() const { return VXBytes(m_buffer.get(), kCapacity).subspan(m_begin, m_end - m_begin); }
    /// Whether `size` more bytes follow, however many that is; it may seek to tell.
    bool holds(VXUINT32 size);
    void consume(VXUINT32 size);
    /// Reads more into the buffer; false when the input ends or the buffer is full.
    bool fill();
    VXUINT32 readWithinSegment(LPBYTE target, VXUINT32 room);
    const Run& currentRun();

    // Left unset: only what has been read into it is looked at, and for a small archive most of its pages are never
    // touched.
    std::unique_ptr<VXBYTE[]> m_buffer;
    VXUINT32 m_begin = 0;
    VXUINT32 m_end = 0;
    VXUINT64 m_consumed = 0;
    std::deque<Run> m_runs;
    bool m_segmented;
};
