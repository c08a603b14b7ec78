#include "streams/PrefixedStream.h"

#include <algorithm>
#include <cstring>

VXStreamPtr PrefixedStream::create(std::vector<VXBYTE> taken, VXStream* rest)
{
    VX_RAISE_IF(!rest, VX_E_INVALID_PARAMETER, "rest == __null");
    return vxMake<PrefixedStream>(std::move(taken), rest);
}

VXUINT32 PrefixedStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!buffer && size != 0, VX_E_INVALID_PARAMETER, "buffer == __null");
    auto* bytes = static_cast<VXBYTE*>(buffer);
    const auto fromTaken = static_cast<VXUINT32>(std::min<std::size_t>(size, m_taken.size() - m_passed));
    if (fromTaken != 0)
        std::memcpy(bytes, m_taken.data() + m_passed, fromTaken);
    m_passed += fromTaken;
    const VXUINT32 count = fromTaken + (fromTaken < size ? inner().read(bytes + fromTaken, size - fromTaken) : 0);
    m_position += count;
    return count;
}

VXUINT32 PrefixedStream::write(const void*, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_WRITE, "PrefixedStream::write");
}

VXUINT64 PrefixedStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    VX_RAISE_IF(!vxIsTell(offset, origin, segment), VX_E_STREAM_CANNOT_SEEK);
    return m_position;
}

VXUINT32 PrefixedStream::getStat(VXStat* stat)
{
    const VXUINT32 flags = inner().getStat(stat) & (VX_STREAM_READ | VX_STREAM_EOF);
    return m_passed < m_taken.size() ? flags & ~VX_STREAM_EOF : flags;
}
