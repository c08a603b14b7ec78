#include "core/PackedText.h"

#include <algorithm>
#include <cstring>

PackedText::PackedText(VXCSTR text)
{
    const std::wstring_view wide = text ? std::wstring_view(text) : std::wstring_view();
    m_wide = std::any_of(wide.begin(), wide.end(), [](VXCHAR c) { return c < 0 || c > 0x7F; });
    if (m_wide) {
        m_bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(VXCHAR));
        return;
    }
    m_bytes.resize(wide.size());
    std::transform(wide.begin(), wide.end(), m_bytes.begin(), [](VXCHAR c) { return static_cast<char>(c); });
}

VXString PackedText::text() const
{
    const size_t length = m_wide ? m_bytes.size() / sizeof(VXCHAR) : m_bytes.size();
    VXString out;
    if (length == 0)
        return out;
    out.reallocate(length);
    if (m_wide)
        std::memcpy(out.data(), m_bytes.data(), m_bytes.size());
    else
        std::transform(m_bytes.begin(), m_bytes.end(), out.data(), [](char c) { return static_cast<VXCHAR>(c); });
    out.data()[length] = 0;
    return out;
}
