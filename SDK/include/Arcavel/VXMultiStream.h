#pragma once

#include <Arcavel/VXStream.h>

class VXArchiveContext;

/// A set of segments, such as the files of a split archive, as one stream. Positions count within a segment.
class VXMultiStream : public VXInterface<VXMultiStream, VX_IID_MULTI_STREAM, VXStream> {
public:
    /// Makes `segment`, which may be `VX_SEEK_SEGMENT_CURRENT`, the open one; false when it cannot be had.
    virtual VXBOOL openSegment(VXUINT32 segment) = 0;
    /// The most bytes that one segment may hold.
    virtual VXUINT64 getSegmentSize() const = 0;
    virtual void setSegmentCount(VXUINT32 count) = 0;
    /// The name of the whole set.
    virtual VXCSTR getStreamName() const = 0;
    /// Null when no name is recorded.
    virtual VXCSTR getSegmentName(VXUINT32 segment) const = 0;
    /// `segment` may be `VX_SEEK_SEGMENT_CURRENT`.
    virtual void setSegmentName(VXUINT32 segment, VXCSTR name) = 0;
    virtual void clearSegmentNames() = 0;
};

/// An object that outlives one operation, and is told the context of the next.
class VXSpecifyContext : public VXInterface<VXSpecifyContext, VX_IID_SPECIFY_CONTEXT> {
public:
    virtual void specifyContext(VXArchiveContext* context) = 0;
};
