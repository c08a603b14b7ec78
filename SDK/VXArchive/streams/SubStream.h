#pragma once

#include "streams/FilteredStream.h"

/// Exposes `length` bytes of another stream, from its current position, as a stream of their own. Reads and writes
/// are cut off at the end. The inner stream must not be moved by anyone else meanwhile.
class SubStream final : public FilteredStream {
public:
    static VXStreamPtr create(VXStream* stream, VXUINT64 length);

    SubStream(VXStream* stream, VXUINT64 length) : FilteredStream(stream), m_length(length) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// The target is not checked: outside the stretch, nothing can be read or written.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXUINT32 getSegment() override { return 0; }
    VXStreamPtr clone() override;
    /// Ends the inner stream `size` bytes after the start of the stretch.
    VXBOOL setSize(VXUINT64 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

private:
    VXUINT32 cutToRest(VXUINT32 size) const;

    VXUINT64 m_length;
    VXUINT64 m_position = 0;
};
