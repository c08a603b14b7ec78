#pragma once

#include <Arcavel/VXStream.h>

/// The base of streams that work on another stream, to which it passes every operation but reading and writing.
/// A filter is open while it holds that inner stream; closing drops it without closing it.
class FilteredStream : public VXInterface<FilteredStream, VX_IID_FILTERED_STREAM, VXStream> {
public:
    void flush() override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXUINT32 getSegment() override;
    VXUINT32 getSegmentCount() override;
    VXBOOL isOpen() override;
    /// Filters cannot be cloned unless they say otherwise.
    VXStreamPtr clone() override;
    void close() override;
    VXBOOL setSize(VXUINT64 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    /// Sets this stream's own size; RESERVE_NEXT does not reach a segmented stream below.
    VXBOOL reserve(VXUINT32 size, VXUINT32 extra = 0) override;

    /// The inner stream, null once closed.
    VXStream* getContainedStream() const noexcept { return m_pStream; }

    /// A filter without an inner stream is closed from the start.
    explicit FilteredStream(VXStream* inner);

protected:
    /// The inner stream; raises VX_E_STREAM_CLOSED in the caller's name when there is none.
    VXStream& inner(std::source_location where = std::source_location::current()) const
    {
        if (!m_pStream)
            vxRaise(VX_E_STREAM_CLOSED, "!m_pStream", where);
        return *m_pStream;
    }

    /// For the destructors of filters whose `close` writes, and so can fail.
    void closeQuietly() noexcept;

    VXStreamPtr m_pStream;
    /// Where the inner stream stood when the filter was made.
    VXUINT64 m_startPosition;
    VXUINT32 m_startSegment;
};
