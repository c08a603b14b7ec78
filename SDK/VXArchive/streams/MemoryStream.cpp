#include "streams/MemoryStream.h"

#include "streams/ByteSpans.h"

#include <Arcavel/VXStat.h>
#include <Arcavel/VXStreamFactory.h>

VXStreamPtr vxCreateMemoryStream(LPBYTE buffer, VXUINT32 size)
{
    VX_RAISE_IF(size == 0, VX_E_INVALID_PARAMETER, "!len");
    return MemoryStream::create(buffer, size);
}

VXStreamPtr MemoryStream::create(LPBYTE buffer, VXUINT32 size)
{
    VX_RAISE_IF(!size, VX_E_INVALID_PARAMETER);
    return vxMake<MemoryStream>(buffer, size);
}

VXStreamPtr MemoryStream::createForReading(VXBytes bytes)
{
    VX_RAISE_IF(bytes.size() > VXUINT32_MAX, VX_E_INVALID_PARAMETER);
    return create(const_cast<LPBYTE>(bytes.data()), size32(bytes));
}

MemoryStream::MemoryStream(LPBYTE buffer, VXUINT32 size)
{
    if (!buffer)
        m_ownBlock.allocate(size, true);
    m_block = {buffer ? buffer : m_ownBlock.data(), size};
}

VXUINT32 MemoryStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!buffer || !size, VX_E_INVALID_PARAMETER, "!pBuffer || !len");
    VXBytes unread = rest();
    VXMutableBytes wanted = mutableBytes(buffer, size);
    const VXUINT32 count = moveBytes(unread, wanted);
    m_position += count;
    return count;
}

VXUINT32 MemoryStream::write(const void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "pBuffer == __null");
    VXBytes given = vxBytes(buffer, size);
    VXMutableBytes room = rest();
    const VXUINT32 count = moveBytes(given, room);
    m_position += count;
    return count;
}

VXUINT64 MemoryStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32)
{
    const VXINT64 size = std::ssize(m_block);
    VXINT64 base = 0;
    if (origin == VX_SEEK_DIR_CURRENT)
        base = static_cast<VXINT64>(m_position);
    else if (origin == VX_SEEK_DIR_END)
        base = size;
    m_position = static_cast<std::size_t>(base + std::clamp(offset, -base, size - base));
    return m_position;
}

VXBOOL MemoryStream::setSize(VXUINT64 size)
{
    VX_RAISE_IF(size > VXUINT32_MAX, VX_E_INVALID_PARAMETER, "size > 0xFFFFFFFFL");
    if (size > m_block.size())
        return false;
    m_position = size;
    std::ranges::fill(rest(), 0);
    return true;
}

VXUINT32 MemoryStream::getStat(VXStat* stat)
{
    if (stat) {
        stat->setSize(m_block.size());
        stat->setUsageMask(VX_STAT_SIZE);
    }
    return VX_STREAM_READ | VX_STREAM_WRITE | VX_STREAM_REWIND | VX_STREAM_SEEK | VX_STREAM_RESIZE | VX_STREAM_STORED |
           (rest().empty() ? VX_STREAM_EOF : 0);
}

VXBOOL MemoryStream::reserve(VXUINT32 size, VXUINT32)
{
    return setSize(m_position + size);
}
