/*
 * Stores a text in one of three forms: up to 11 ASCII characters in the object, longer ASCII as
 * single bytes on the heap, and everything else as wide characters on the heap. The constructor
 * chooses, and `appendTo` undoes the choice by m_wide.
 */
#include "core/PackedText.h"

#include <Arcavel/VXException.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr VXCHAR kLastAscii = 0x7F;

} // namespace

PackedText::PackedText(VXCSTR text) : PackedText(text ? std::wstring_view(text) : std::wstring_view()) {}

PackedText::PackedText(std::wstring_view text)
{
    VX_RAISE_IF(text.size() >= VX_NPOS, VX_E_INVALID_PARAMETER);
    m_length = static_cast<VXUINT32>(text.size());
    if (m_length == 0)
        return;
    // One character outside ASCII makes the whole text wide. Where VXCHAR is signed, a negative
    // one would slip past the upper bound alone.
    m_wide = std::any_of(text.begin(), text.end(), [](VXCHAR c) { return c < 0 || c > kLastAscii; });
    if (m_wide) {
        m_heap = std::make_unique_for_overwrite<char[]>(text.size() * sizeof(VXCHAR));
        std::memcpy(m_heap.get(), text.data(), text.size() * sizeof(VXCHAR));
        return;
    }
    char* out = m_inline;
    if (m_length > kInline) {
        m_heap = std::make_unique_for_overwrite<char[]>(text.size());
        out = m_heap.get();
    }
    std::transform(text.begin(), text.end(), out, [](VXCHAR c) { return static_cast<char>(c); });
}

VXString PackedText::text() const
{
    VXString out;
    appendTo(out);
    return out;
}

void PackedText::appendTo(VXString& out) const
{
    if (m_length == 0)
        return;
    const VXUINT32 start = out.str() ? out.length() : 0;
    // Added in 64 bits, so that two long texts cannot wrap round to a small size.
    out.reallocate(VXUINT64{start} + m_length);
    VXCHAR* const target = out.data() + start;
    if (m_wide)
        std::memcpy(target, bytes(), m_length * sizeof(VXCHAR));
    else
        std::transform(bytes(), bytes() + m_length, target, [](char c) { return static_cast<VXCHAR>(c); });
    target[m_length] = 0;
}
