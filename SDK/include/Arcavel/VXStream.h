#pragma once

#include <Arcavel/VXObject.h>

class VXStat;
class VXStream;
using VXStreamPtr = VXPtr<VXStream>;

enum VX_SEEK_DIR {
    VX_SEEK_DIR_BEGIN = 0,
    VX_SEEK_DIR_CURRENT = 1,
    VX_SEEK_DIR_END = 2,
};

/// Special segments for `VXStream::seek`; the ordinary ones count from 0.
inline constexpr VXUINT32 VX_SEEK_SEGMENT_CURRENT = 0xFFFFFFFE;
inline constexpr VXUINT32 VX_SEEK_SEGMENT_LAST = 0xFFFFFFFF;

// What `VXStream::getStat` answers: the stream's state and what it can do at the moment.
inline constexpr VXUINT32 VX_STREAM_EOF = 0x001; ///< The next read returns 0.
inline constexpr VXUINT32 VX_STREAM_READ = 0x002;
inline constexpr VXUINT32 VX_STREAM_WRITE = 0x004;
inline constexpr VXUINT32 VX_STREAM_REWIND = 0x008;    ///< A seek to the start works.
inline constexpr VXUINT32 VX_STREAM_SEEK = 0x010;      ///< A seek to any position works.
inline constexpr VXUINT32 VX_STREAM_SEGMENTED = 0x020; ///< `seek` honours its segment.
inline constexpr VXUINT32 VX_STREAM_RESIZE = 0x040;    ///< `setSize` and `reserve` work.
inline constexpr VXUINT32 VX_STREAM_SHARED = 0x100;    ///< The data lie in a file that was opened shared.
inline constexpr VXUINT32 VX_STREAM_STORED = 0x200;    ///< The stream reads stored data.

/// As the count of a copy: up to the end of the source.
inline constexpr VXUINT64 VX_COPY_ALL = VXUINT64_MAX;

/// A source or sink of bytes: a file, memory or a descriptor, or a filter over another stream.
///
/// An operation that a stream cannot do raises the matching VX_E_STREAM_CANNOT_ code, and any after `close` raises
/// VX_E_STREAM_CLOSED. Destructors close quietly, so whoever needs to know that the data arrived calls `close`.
/// A stream is used by one thread at a time.
class VXStream : public VXInterface<VXStream, VX_IID_STREAM> {
public:
    /// For `reserve`: when the bytes do not fit in this segment, move on to the next.
    static constexpr VXUINT32 RESERVE_NEXT = 1;

    /// Reads up to `size` bytes. Fewer than asked is normal; 0 is the end.
    virtual VXUINT32 read(void* buffer, VXUINT32 size) = 0;
    /// Returns the number of bytes taken, which is smaller than `size` only at the end of a fixed capacity.
    virtual VXUINT32 write(const void* buffer, VXUINT32 size) = 0;
    virtual void flush() = 0;

    /// Returns the new position, counted from the start of the segment.
    virtual VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) = 0;
    /// The seek that moves nowhere, which even streams that cannot seek answer.
    virtual VXUINT64 tell();
    /// A stream without segments is in segment 0 of 1.
    virtual VXUINT32 getSegment();
    virtual VXUINT32 getSegmentCount();

    virtual VXBOOL isOpen() = 0;
    /// An independent stream over the same data, or an empty pointer when there can be none.
    virtual VXStreamPtr clone() = 0;
    /// Finishes the data and lets go of what the stream holds. A filter does not close the stream below it.
    virtual void close() = 0;

    virtual VXBOOL setSize(VXUINT64 size) = 0;
    /// Returns the VX_STREAM_ flags, and fills what it knows into `stat` when that is given.
    virtual VXUINT32 getStat(VXStat* stat = nullptr) = 0;
    /// Makes sure that `size` more bytes can be written at the position; false when they cannot.
    virtual VXBOOL reserve(VXUINT32 size, VXUINT32 extra = 0) = 0;
    /// See vxStreamCopyTo.
    virtual void copyTo(VXStream* target, VXUINT64 count = VX_COPY_ALL, VXUINT64* read = nullptr,
                        VXUINT64* written = nullptr);
};

/// Copies up to `count` bytes and reports the sums of what the two streams returned. Without a `target` the source is
/// only read. A short write is counted, not raised, because a translating target returns its translated length.
void vxStreamCopyTo(VXStream* source, VXStream* target, VXUINT64 count = VX_COPY_ALL, VXUINT64* read = nullptr,
                    VXUINT64* written = nullptr);

/// Reads until `size` bytes have come or the stream ends, and returns how many came.
VXUINT32 vxReadFully(VXStream* stream, void* buffer, VXUINT32 size);
/// Reads exactly `size` bytes; raises `status` when the stream ends before.
void vxReadExactly(VXStream* stream, void* buffer, VXUINT32 size, VXUINT32 status);
/// Writes all the bytes; raises VX_E_STREAM_FULL when the stream takes fewer. Never makes an empty write, which a
/// cipher would take as the end of its data.
void vxWriteFully(VXStream* stream, const void* buffer, VXUINT32 size);
void vxWriteFully(VXStream* stream, VXBytes bytes);

/// Whether these arguments of `seek` only ask for the position.
constexpr VXBOOL vxIsTell(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    return offset == 0 && origin == VX_SEEK_DIR_CURRENT && segment == VX_SEEK_SEGMENT_CURRENT;
}
