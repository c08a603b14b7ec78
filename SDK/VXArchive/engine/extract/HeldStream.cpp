/*
 * Collects written bytes in memory and changes over, once and for good, to a stream opened on
 * demand when a write would pass the limit. Whether m_spilled is set decides, in each operation
 * but read, if the call is answered from memory or passed on.
 */
#include "engine/extract/HeldStream.h"

#include <Arcavel/VXException.h>
#include <Arcavel/VXStat.h>

#include <algorithm>

void HeldStream::spillNow()
{
    if (m_spilled)
        return;
    // m_spilled is set last, so if opening or writing throws, the data are still held.
    VXStreamPtr stream = m_spill();
    for (std::size_t written = 0; written < m_data.size();) {
        const VXUINT32 step = static_cast<VXUINT32>(std::min<std::size_t>(m_data.size() - written, VXUINT32_MAX));
        written += stream->write(m_data.data() + written, step);
    }
    m_data = {};
    m_spilled = std::move(stream);
}

VXUINT32 HeldStream::read(void*, VXUINT32)
{
    vxRaise(VX_E_INVALID_SEQUENCE);
}

VXUINT32 HeldStream::write(const void* buffer, VXUINT32 size)
{
    // Held data never exceed the limit, so the subtraction cannot wrap. With a limit of 100 and 90
    // held, 10 more bytes stay in memory and 11 spill.
    if (!m_spilled && size > m_limit - m_data.size())
        spillNow();
    if (m_spilled)
        return m_spilled->write(buffer, size);
    const auto* bytes = static_cast<const char*>(buffer);
    m_data.insert(m_data.end(), bytes, bytes + size);
    return size;
}

void HeldStream::flush()
{
    if (m_spilled)
        m_spilled->flush();
}

VXUINT64 HeldStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    if (m_spilled)
        return m_spilled->seek(offset, origin, segment);
    const auto size = static_cast<VXINT64>(m_data.size());
    const VXINT64 target = origin == VX_SEEK_DIR_BEGIN ? offset : size + offset;
    VX_RAISE_IF(target != size, VX_E_INVALID_SEQUENCE, "a held stream only tells where it is");
    return static_cast<VXUINT64>(size);
}

VXUINT32 HeldStream::getStat(VXStat* stat)
{
    if (m_spilled)
        return m_spilled->getStat(stat);
    if (stat)
        stat->setSize(m_data.size());
    return 0;
}
