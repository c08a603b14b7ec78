#pragma once

#include "streams/DetachableSource.h"

#include <Arcavel/VXMultiStream.h>

#include <map>

class VXSplitArchiveListener;

/// The base of the streams over a set of segments. It reads, writes and reserves across their boundaries; how a
/// segment is named, found, created or asked for is left to the subclass's `openSegment`.
///
/// That must succeed at once when the segment is current and open. Otherwise it hands the segment's stream, standing
/// where its data begins, to `setSourceStream`, sets `m_segment`, and raises `m_segmentCount` to include it.
class MultiStream
    : public VXInterface<MultiStream, VX_IID_MULTI_STREAM_IMPL, VXMultiStream, VXSpecifyContext, DetachableSource> {
public:
    static constexpr VXUINT16 FLAG_CREATE = 0x0001;      ///< The set is being written.
    static constexpr VXUINT16 FLAG_USE_STAT = 0x0010;    ///< `m_stat` holds the status of the set.
    static constexpr VXUINT16 FLAG_SEARCH_LAST = 0x0020; ///< There may be more segments than are counted so far.
    static constexpr VXUINT16 FLAG_NO_CROSSING = 0x0040; ///< Reads and writes stop at the end of a segment.
    static constexpr VXUINT16 FLAG_NO_SHARE = 0x0080;    ///< `openFile` opens without sharing.

    /// As the current segment: there is none.
    static constexpr VXUINT32 NO_SEGMENT = VXUINT32_MAX;

    ~MultiStream() override;

    /// Returns fewer bytes than asked only at the end of the set.
    VXUINT32 read(void* buffer, VXUINT32 size) override;
    /// Opens the next segment as soon as one is full. Returns fewer bytes than given when that cannot be had.
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    void flush() override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXUINT32 getSegment() override { return m_segment; }
    VXUINT32 getSegmentCount() override { return m_segmentCount; }
    VXBOOL isOpen() override;
    /// Closes the current segment; the next operation opens it again.
    void close() override;
    VXBOOL setSize(VXUINT64 size) override;
    /// A set of several segments reports no size.
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    /// Bytes that would end exactly at the end of the segment do not fit.
    VXBOOL reserve(VXUINT32 size, VXUINT32 extra = 0) override;

    VXUINT64 getSegmentSize() const override { return m_segmentSize; }
    void setSegmentCount(VXUINT32 count) override { m_segmentCount = count; }
    VXCSTR getStreamName() const override { return m_streamName.str(); }
    VXCSTR getSegmentName(VXUINT32 segment) const override;
    void setSegmentName(VXUINT32 segment, VXCSTR name) override;
    void clearSegmentNames() override { m_segmentNames.clear(); }

    /// Adopts the context's split listener, which it must have.
    void specifyContext(VXArchiveContext* context) override;
    void setListener(VXSplitArchiveListener* listener);
    VXSplitArchiveListener* getListener() const { return m_listener.get(); }

    VXUINT16 getFlags() const { return m_flags; }
    void setFlags(VXUINT16 flags) { m_flags = flags; }

protected:
    MultiStream();

    /// Joins the parts that are not null into `m_fileName` and opens that file for reading. A share violation is
    /// raised; any other failure gives an empty pointer.
    VXStreamPtr openFile(VXCSTR folder, VXCSTR baseName, VXCSTR extension);

    VXUINT32 m_segment = 0;
    VXUINT32 m_segmentCount = 1;
    VXUINT64 m_segmentSize = VXUINT64_MAX;
    VXUINT16 m_flags = 0;
    VXString m_streamName;
    VXString m_fileName;
    VXStat m_stat;

private:
    bool mayHaveNextSegment() const;

    VXPtr<VXSplitArchiveListener> m_listener;
    std::map<VXUINT32, VXString> m_segmentNames;
};
