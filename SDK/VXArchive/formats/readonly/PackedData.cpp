/*
 * Passes one entry's data to a sink, either copied or expanded by a codec. Every operation draws
 * its input through `read`, which counts down `m_unread`, so a second operation would go on where
 * the first stopped.
 */
#include "formats/readonly/PackedData.h"

#include <algorithm>
#include <array>

bool PackedData::copy(VXUINT64 size)
{
    std::array<VXBYTE, 64 * 1024> buffer;
    while (size > 0) {
        const VXUINT32 count =
            read(buffer.data(), static_cast<VXUINT32>(std::min<VXUINT64>(size, buffer.size())), this);
        // Either the entry's bytes are used up or the archive ended early; the sink already has
        // what came before.
        if (count == 0)
            return false;
        m_sink({buffer.data(), count});
        size -= count;
    }
    return true;
}

bool PackedData::expand(const codecs::LzhMethod& method, VXUINT64 size)
{
    return codecs::expandLzh(method, size, read, write, this);
}

bool PackedData::expandArjFast(VXUINT64 size)
{
    return codecs::expandArjFast(size, read, write, this);
}

bool PackedData::expandLz5(VXUINT64 size)
{
    return codecs::expandLz5(size, read, write, this);
}

VXUINT32 PackedData::read(LPBYTE buffer, VXUINT32 size, void* self)
{
    auto& data = *static_cast<PackedData*>(self);
    // With 100 bytes unread, a request for 4096 is cut to 100. If only 60 of them arrive,
    // `m_unread` becomes 0 and later calls return 0 without touching the archive.
    const auto wanted = static_cast<VXUINT32>(std::min<VXUINT64>(size, data.m_unread));
    const VXUINT32 count = wanted == 0 ? 0 : vxReadFully(data.m_archive, buffer, wanted);
    // Reading on at the end of a set of volumes would ask the user for the next one again.
    data.m_unread = count == wanted ? data.m_unread - count : 0;
    return count;
}

void PackedData::write(LPCBYTE data, VXUINT32 size, void* self)
{
    static_cast<PackedData*>(self)->m_sink({data, size});
}
