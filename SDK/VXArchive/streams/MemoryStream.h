#pragma once

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXStream.h>

/// A fixed block of memory as a stream. It never grows, a seek outside it lands on its edge, and it has no closed
/// state.
class MemoryStream final : public VXInterface<MemoryStream, VX_IID_MEMORY_STREAM, VXStream> {
public:
    /// `buffer` must outlive the stream; when it is null the stream has `size` bytes of its own.
    static VXStreamPtr create(LPBYTE buffer, VXUINT32 size);
    /// For bytes that will only be read; they must not be empty, and must outlive the stream.
    static VXStreamPtr createForReading(VXBytes bytes);

    MemoryStream(LPBYTE buffer, VXUINT32 size);

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    void flush() override {}
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXBOOL isOpen() override { return true; }
    VXStreamPtr clone() override { return nullptr; }
    void close() override {}
    /// Moves to `size` and zeroes the rest of the block, whose size stays what it was.
    VXBOOL setSize(VXUINT64 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    VXBOOL reserve(VXUINT32 size, VXUINT32 extra = 0) override;

private:
    VXMutableBytes rest() const { return m_block.subspan(m_position); }

    VXBuffer m_ownBlock;
    VXMutableBytes m_block;
    std::size_t m_position = 0;
};
