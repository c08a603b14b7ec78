#pragma once

#include "streams/SelectStream.h"

/// A descriptor stream that transfers only whole blocks, as devices need.
class BlockStream final : public VXInterface<BlockStream, VX_IID_BLOCK_STREAM, SelectStream> {
public:
    static VXStreamPtr create(int descriptor, VXUINT16 blockSize, VXUINT16 timeout, VXBOOL enableClose);

    BlockStream(int descriptor, VXUINT16 blockSize, VXUINT16 timeout, VXBOOL enableClose);
    ~BlockStream() override;

    void* getInterface(VXUINT32 id) override;
    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    /// Fills an unfinished block with zeros and writes it.
    void close() override;

private:
    /// How many of `available` bytes to transfer directly: whole blocks, and only one where each is a record.
    VXUINT32 directSize(VXUINT32 available) const;
    void writeBlock();

    VXBuffer m_readBlock;
    VXBytes m_leftover;
    VXBuffer m_writeBlock;
    VXUINT32 m_filled = 0;
};
