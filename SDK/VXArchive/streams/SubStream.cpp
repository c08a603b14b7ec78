#include "streams/SubStream.h"

#include <Arcavel/VXStat.h>
#include <Arcavel/VXStreamFactory.h>

#include <algorithm>

VXStreamPtr vxCreateSubStream(VXStream* stream, VXUINT64 size)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "!pStream");
    return SubStream::create(stream, size);
}

VXStreamPtr SubStream::create(VXStream* stream, VXUINT64 length)
{
    VX_RAISE_IF(!stream || !stream->isOpen(), VX_E_INVALID_PARAMETER, "pStream == __null || !pStream->isOpen()");
    return vxMake<SubStream>(stream, length);
}

VXUINT32 SubStream::cutToRest(VXUINT32 size) const
{
    return m_position < m_length ? static_cast<VXUINT32>(std::min<VXUINT64>(size, m_length - m_position)) : 0;
}

VXUINT32 SubStream::read(void* buffer, VXUINT32 size)
{
    VXStream& below = inner();
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "pBuffer == __null");

    const VXUINT32 wanted = cutToRest(size);
    const VXUINT32 count = wanted == 0 ? 0 : below.read(buffer, wanted);
    m_position += count;
    return count;
}

VXUINT32 SubStream::write(const void* buffer, VXUINT32 size)
{
    VXStream& below = inner();
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "pBuffer == __null");

    const VXUINT32 count = cutToRest(size);
    VX_RAISE_IF(count != 0 && below.write(buffer, count) < count, VX_E_STREAM_FULL, "lenWrite != tryLen");
    m_position += count;
    return count;
}

VXUINT64 SubStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32)
{
    VXStream& below = inner();
    if (origin == VX_SEEK_DIR_CURRENT) {
        if (offset != 0)
            below.seek(offset, VX_SEEK_DIR_CURRENT);
        return m_position += static_cast<VXUINT64>(offset);
    }

    const VXUINT64 target = (origin == VX_SEEK_DIR_END ? m_length : 0) + static_cast<VXUINT64>(offset);
    if (target != m_position)
        below.seek(static_cast<VXINT64>(m_startPosition + target), VX_SEEK_DIR_BEGIN, m_startSegment);
    return m_position = target;
}

VXStreamPtr SubStream::clone()
{
    VXStream& below = inner();
    const VXStreamPtr twin = below.clone();
    if (!twin)
        return nullptr;
    if (twin->getSegment() != below.getSegment() || twin->tell() != below.tell())
        twin->seek(static_cast<VXINT64>(below.tell()), VX_SEEK_DIR_BEGIN, below.getSegment());

    const auto copy = vxMake<SubStream>(twin, m_length);
    copy->m_startPosition = m_startPosition;
    copy->m_startSegment = m_startSegment;
    copy->m_position = m_position;
    return copy;
}

VXBOOL SubStream::setSize(VXUINT64 size)
{
    VXStream& below = inner();
    if (!below.setSize(m_startPosition + size))
        return false;
    // Resizing can move the inner stream, and this one must follow it.
    m_position = below.tell() - m_startPosition;
    return true;
}

VXUINT32 SubStream::getStat(VXStat* stat)
{
    const VXUINT32 flags = inner().getStat(stat);
    if (stat)
        stat->setSize(m_length);
    return m_position < m_length ? flags : flags | VX_STREAM_EOF;
}
