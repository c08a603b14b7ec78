#include "streams/MultiStream.h"

#include "streams/ByteSpans.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXFileStream.h>

MultiStream::MultiStream() = default;

MultiStream::~MultiStream() = default;

bool MultiStream::mayHaveNextSegment() const
{
    if (m_segment == NO_SEGMENT || (m_flags & FLAG_NO_CROSSING))
        return false;
    return (m_flags & FLAG_SEARCH_LAST) || m_segment + 1 != m_segmentCount;
}

VXUINT32 MultiStream::read(void* buffer, VXUINT32 size)
{
    if (!openSegment(m_segment))
        return 0;

    VXMutableBytes wanted = mutableBytes(buffer, size);
    do {
        wanted = wanted.subspan(vxReadFully(getSourceStream(), wanted.data(), size32(wanted)));
    } while (!wanted.empty() && mayHaveNextSegment() && openSegment(m_segment + 1));
    return size - size32(wanted);
}

VXUINT32 MultiStream::write(const void* buffer, VXUINT32 size)
{
    if (size == 0)
        return 0;
    VX_RAISE_IF(!openSegment(m_segment), VX_E_STREAM_CLOSED);

    VXBytes given = vxBytes(buffer, size);
    while (!given.empty()) {
        const VXStreamPtr segment = getSourceStream();
        const VXUINT64 room = m_segmentSize - std::min(segment->tell(), m_segmentSize);
        const auto chunk = static_cast<VXUINT32>(std::min<VXUINT64>(given.size(), room));
        const VXUINT32 written = chunk == 0 ? 0 : segment->write(given.data(), chunk);
        given = given.subspan(written);

        const bool full = written == room || written < chunk;
        if ((m_flags & FLAG_NO_CROSSING) || (full && !openSegment(m_segment + 1)))
            break;
    }
    return size - size32(given);
}

void MultiStream::flush()
{
    if (const VXStreamPtr segment = getSourceStream())
        segment->flush();
}

VXUINT64 MultiStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    VX_RAISE_IF(!openSegment(segment), VX_E_STREAM_SEGMENT_NOT_FOUND);
    return getSourceStream()->seek(offset, origin);
}

VXBOOL MultiStream::isOpen()
{
    return getSourceStream().isValid();
}

void MultiStream::close()
{
    closeSourceStream();
}

VXBOOL MultiStream::setSize(VXUINT64 size)
{
    if (!getSourceStream())
        openSegment(m_segment);
    return getSourceStream()->setSize(size);
}

VXUINT32 MultiStream::getStat(VXStat* stat)
{
    if (stat) {
        if (getSourceStat(stat) != 0 && m_segmentCount > 1) {
            stat->setSize(0);
            stat->setUsageMask(VX_STAT_NONE, VX_STAT_SIZE);
        }
        stat->setName(m_streamName);
    }

    constexpr VXUINT32 kAlways = VX_STREAM_READ | VX_STREAM_REWIND | VX_STREAM_SEEK | VX_STREAM_SEGMENTED;
    if (m_flags & FLAG_CREATE)
        return kAlways | VX_STREAM_WRITE | VX_STREAM_RESIZE | VX_STREAM_STORED;
    return m_segmentCount == 1 ? kAlways | VX_STREAM_SHARED : kAlways;
}

VXBOOL MultiStream::reserve(VXUINT32 size, VXUINT32 extra)
{
    VX_RAISE_IF(size > m_segmentSize, VX_E_INVALID_PARAMETER);
    if (!openSegment(m_segment))
        return false;
    if (getSourceStream()->tell() + size < m_segmentSize && getSourceStream()->reserve(size))
        return true;
    return (extra & RESERVE_NEXT) && openSegment(m_segment + 1) && getSourceStream()->reserve(size);
}

VXCSTR MultiStream::getSegmentName(VXUINT32 segment) const
{
    const auto found = m_segmentNames.find(segment);
    return found == m_segmentNames.end() ? nullptr : found->second.str();
}

void MultiStream::setSegmentName(VXUINT32 segment, VXCSTR name)
{
    if (segment == VX_SEEK_SEGMENT_CURRENT)
        segment = m_segment;
    if (segment != NO_SEGMENT)
        m_segmentNames[segment] = name;
}

void MultiStream::specifyContext(VXArchiveContext* context)
{
    VX_RAISE_IF(!context, VX_E_INVALID_PARAMETER, "pContext == __null");
    setListener(context->getSplitListener());
}

void MultiStream::setListener(VXSplitArchiveListener* listener)
{
    VX_RAISE_IF(!listener, VX_E_INVALID_PARAMETER, "pListener == __null");
    m_listener = listener;
}

VXStreamPtr MultiStream::openFile(VXCSTR folder, VXCSTR baseName, VXCSTR extension)
{
    // Built aside, because a part may be the previous name.
    VXString name = folder;
    name += baseName;
    name += extension;
    m_fileName = std::move(name);

    VXUINT32 status = VX_S_OK;
    const VXUINT32 share = m_flags & FLAG_NO_SHARE ? VX_SHARE_NONE : VX_SHARE_READ;
    VXStreamPtr file = vxCreateFileStream(m_fileName, VX_OPEN_FOR_READ, share, VX_OPEN_EXISTING, &status, nullptr,
                                          VX_FILE_STREAM_READ_BLOCKS);
    VX_RAISE_IF(status == VX_E_FILE_SHARE_VIOLATION, VX_E_FILE_SHARE_VIOLATION, "retCode == VX_E_FILE_SHARE_VIOLATION");
    return file;
}
