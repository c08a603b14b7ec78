/*
 * Moves data to and from a descriptor in whole blocks, whatever sizes the callers use. Full blocks
 * pass straight between the caller's buffer and the descriptor. The rest of a read waits in
 * m_leftover, a view into m_readBlock, and the rest of a write gathers in m_writeBlock until it is
 * full or the stream is closed.
 */
#include "streams/BlockStream.h"

#include "streams/ByteSpans.h"

VXStreamPtr BlockStream::create(int descriptor, VXUINT16 blockSize, VXUINT16 timeout, VXBOOL enableClose)
{
    VX_RAISE_IF(blockSize == 0, VX_E_INVALID_PARAMETER);
    return vxMake<BlockStream>(descriptor, blockSize, timeout, enableClose);
}

BlockStream::BlockStream(int descriptor, VXUINT16 blockSize, VXUINT16 timeout, VXBOOL enableClose)
    : VXInterface(descriptor, timeout, /*isSocket=*/false, /*isPipe=*/false, enableClose)
{
    m_readBlock.allocate(blockSize);
    m_writeBlock.allocate(blockSize);
}

BlockStream::~BlockStream()
{
    try {
        close();
    } catch (...) {
        // An owner who cares about the last block has closed the stream already.
    }
}

void* BlockStream::getInterface(VXUINT32 id)
{
    // As a plain descriptor stream it would be used without regard to its blocks.
    return id == VX_IID_SELECT_STREAM ? nullptr : VXInterface::getInterface(id);
}

VXUINT32 BlockStream::directSize(VXUINT32 available) const
{
    const VXUINT32 blockSize = m_readBlock.size();
    const VXUINT32 blocks = available / blockSize;
    // With blocks of 512, 1300 bytes give 1024, or 512 where records are kept. Less than a block
    // gives 0, which ends the loop in read.
    return (keepsRecords() ? std::min(blocks, 1U) : blocks) * blockSize;
}

VXUINT32 BlockStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!isOpen(), VX_E_STREAM_CLOSED);
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER);

    VXMutableBytes wanted = mutableBytes(buffer, size);
    moveBytes(m_leftover, wanted);
    while (const VXUINT32 direct = directSize(size32(wanted))) {
        const VXUINT32 count = SelectStream::read(wanted.data(), direct);
        wanted = wanted.subspan(count);
        // A short transfer ends the call with what has come so far.
        if (count < direct)
            return size - size32(wanted);
    }
    if (!wanted.empty()) {
        // A whole block is requested even for a small rest: of 512 bytes read for a wish of 100,
        // 412 stay for the next call.
        m_leftover = m_readBlock.bytes().first(SelectStream::read(m_readBlock.data(), m_readBlock.size()));
        moveBytes(m_leftover, wanted);
    }
    return size - size32(wanted);
}

VXUINT32 BlockStream::write(const void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!isOpen(), VX_E_STREAM_CLOSED);
    VX_RAISE_IF(size != 0 && !buffer, VX_E_INVALID_PARAMETER);

    for (VXBytes given = vxBytes(buffer, size); !given.empty();) {
        // Goes direct only while nothing is gathered, or later bytes would overtake earlier ones.
        if (const VXUINT32 direct = m_filled == 0 ? directSize(size32(given)) : 0) {
            given = given.subspan(SelectStream::write(given.data(), direct));
            continue;
        }
        VXMutableBytes room = VXMutableBytes(m_writeBlock).subspan(m_filled);
        m_filled += moveBytes(given, room);
        if (room.empty())
            writeBlock();
    }
    return size;
}

void BlockStream::writeBlock()
{
    std::fill(m_writeBlock.begin() + m_filled, m_writeBlock.end(), 0);
    // Reset before the write, so that close does not write the block again if this raises.
    m_filled = 0;
    SelectStream::write(m_writeBlock.data(), m_writeBlock.size());
}

VXUINT64 BlockStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    const VXUINT64 transferred = SelectStream::seek(offset, origin, segment);
    return m_filled != 0 ? transferred + m_filled : transferred - m_leftover.size();
}

void BlockStream::close()
{
    // Only here is a partly filled block padded with zeros; a second close finds nothing left to
    // write.
    if (m_filled != 0)
        writeBlock();
    m_leftover = {};
    SelectStream::close();
}
