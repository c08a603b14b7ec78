#include "streams/FilteredStream.h"

FilteredStream::FilteredStream(VXStream* inner)
    : m_pStream(inner), m_startPosition(inner ? inner->tell() : 0), m_startSegment(inner ? inner->getSegment() : 0)
{}

void FilteredStream::flush()
{
    inner().flush();
}

VXUINT64 FilteredStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    return inner().seek(offset, origin, segment);
}

VXUINT32 FilteredStream::getSegment()
{
    return m_pStream ? m_pStream->getSegment() : 0;
}

VXUINT32 FilteredStream::getSegmentCount()
{
    return m_pStream ? m_pStream->getSegmentCount() : 1;
}

VXBOOL FilteredStream::isOpen()
{
    return m_pStream.isValid();
}

VXStreamPtr FilteredStream::clone()
{
    return nullptr;
}

void FilteredStream::close()
{
    m_pStream.release();
}

VXBOOL FilteredStream::setSize(VXUINT64 size)
{
    return inner().setSize(size);
}

VXUINT32 FilteredStream::getStat(VXStat* stat)
{
    return inner().getStat(stat);
}

VXBOOL FilteredStream::reserve(VXUINT32 size, VXUINT32)
{
    return setSize(tell() + size);
}

void FilteredStream::closeQuietly() noexcept
{
    try {
        close();
    } catch (...) {
        // An owner who cares about the outcome has closed the stream already.
    }
}
