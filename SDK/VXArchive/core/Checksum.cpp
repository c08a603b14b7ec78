/*
 * Carries a checksum across any number of `calculate` calls and converts it to and from big-endian
 * bytes.
 */
#include "core/Checksum.h"

#include <Arcavel/ByteOrder.h>

#include <array>

void Checksum::calculate(const void* data, VXUINT32 length)
{
    if (data && length != 0)
        m_value = advance(m_value, vxBytes(data, length));
}

void Checksum::getHashValue(VXBuffer& value)
{
    std::array<VXBYTE, sizeof m_value> bytes;
    vxSaveUINT32(bytes.data(), m_value, VX_BIG_ENDIAN);
    value.assign(std::span(bytes).last(m_kind.size).data(), m_kind.size);
}

void Checksum::setHashValue(const void* value, VXUINT32 length)
{
    VX_RAISE_IF(!value || length != m_kind.size, VX_E_INVALID_PARAMETER, m_kind.badValueCondition);
    // The value is right-aligned: three bytes fill places 1 to 3, and the zeroed first byte keeps
    // the number below 2^24.
    std::array<VXBYTE, sizeof m_value> bytes{};
    std::memcpy(std::span(bytes).last(length).data(), value, length);
    m_value = vxLoadUINT32(bytes.data(), VX_BIG_ENDIAN);
}
