/*
 * Measures output without storing it: a write only moves m_position, and advance raises m_size
 * whenever the position passes it. The position thus stays within the size, which read relies on
 * when it subtracts the two.
 */
#include "BREVIKC/commands/archive/PreviewStream.h"

#include <Arcavel/VXStat.h>

#include <algorithm>
#include <cstring>

VXUINT32 PreviewStream::read(void* buffer, VXUINT32 size)
{
    size = static_cast<VXUINT32>(std::min<VXUINT64>(size, m_size - m_position));
    std::memset(buffer, 0, size);
    advance(size);
    return size;
}

VXUINT32 PreviewStream::write(const void*, VXUINT32 size)
{
    advance(size);
    return size;
}

VXUINT64 PreviewStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32)
{
    const VXUINT64 distance = std::min(static_cast<VXUINT64>(std::max<VXINT64>(offset, 0)), m_size);
    // A negative offset becomes a huge unsigned number, and adding it wraps round to a step back:
    // from 100, an offset of -40 gives 60 and leaves the size alone.
    if (origin == VX_SEEK_DIR_CURRENT)
        advance(static_cast<VXUINT64>(offset));
    else
        m_position = origin == VX_SEEK_DIR_BEGIN ? distance : m_size - distance;
    return m_position;
}

VXBOOL PreviewStream::setSize(VXUINT64 size)
{
    m_position = m_size = size;
    return true;
}

VXBOOL PreviewStream::reserve(VXUINT32 size, VXUINT32)
{
    return setSize(m_position + size);
}

VXUINT32 PreviewStream::getStat(VXStat* stat)
{
    if (stat) {
        stat->setUsageMask(VX_STAT_NONE);
        stat->setSize(m_size);
    }
    return VX_STREAM_WRITE | VX_STREAM_REWIND | VX_STREAM_SEEK | VX_STREAM_RESIZE | VX_STREAM_STORED;
}

void PreviewStream::advance(VXUINT64 distance)
{
    m_position += distance;
    m_size = std::max(m_size, m_position);
}
