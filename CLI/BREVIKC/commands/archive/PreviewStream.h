#pragma once

#include <Arcavel/VXStream.h>

/// Keeps a position and a size but no data, so that saving an archive into it tells how large that would be.
/// It reads as zeros, and can still be asked after `close`.
class PreviewStream final : public VXStream {
public:
    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// From the end, the offset counts backwards. Only a seek from the current position can extend the stream.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXBOOL setSize(VXUINT64 size) override;
    VXBOOL reserve(VXUINT32 size, VXUINT32 extra = 0) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

    void flush() override {}
    void close() override {}
    VXBOOL isOpen() override { return true; }
    VXStreamPtr clone() override { return {}; }

private:
    void advance(VXUINT64 distance);

    VXUINT64 m_position = 0;
    VXUINT64 m_size = 0;
};
