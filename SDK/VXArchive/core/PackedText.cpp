#include "core/PackedText.h"

#include <Arcavel/VXException.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr VXCHAR kLastAscii = 0x7F;

} // namespace

PackedText::PackedText(VXCSTR text)
{
    const std::wstring_view wide = text ? std::wstring_view(text) : std::wstring_view();
    VX_RAISE_IF(wide.size() >= VX_NPOS, VX_E_INVALID_PARAMETER);
    m_length = static_cast<VXUINT32>(wide.size());
    if (m_length == 0)
        return;
    m_wide = std::any_of(wide.begin(), wide.end(), [](VXCHAR c) { return c < 0 || c > kLastAscii; });
    if (m_wide) {
        m_bytes = std::make_unique_for_overwrite<char[]>(wide.size() * sizeof(VXCHAR));
        std::memcpy(m_bytes.get(), wide.data(), wide.size() * sizeof(VXCHAR));
        return;
    }
    m_bytes = std::make_unique_for_overwrite<char[]>(wide.size());
    std::transform(wide.begin(), wide.end(), m_bytes.get(), [](VXCHAR c) { return static_cast<char>(c); });
}

VXString PackedText::text() const
{
    VXString out;
    if (m_length == 0)
        return out;
    out.reallocate(m_length);
    if (m_wide)
        std::memcpy(out.data(), m_bytes.get(), m_length * sizeof(VXCHAR));
    else
        std::transform(m_bytes.get(), m_bytes.get() + m_length, out.data(),
                       [](char c) { return static_cast<VXCHAR>(c); });
    out.data()[m_length] = 0;
    return out;
}
