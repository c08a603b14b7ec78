#pragma once

#include <Arcavel/VXTypes.h>

#include <array>
#include <string_view>

/// The decimal digits of a number, in a buffer of its own: no allocation and no locale, unlike std::to_wstring, which
/// goes through the wide printf and shows in every listing.
class DecimalText {
public:
    explicit DecimalText(VXUINT64 value)
    {
        constexpr VXUINT64 kBase = 10;
        do {
            m_digits[--m_start] = static_cast<wchar_t>(L'0' + value % kBase);
            value /= kBase;
        } while (value != 0);
    }

    std::wstring_view view() const { return {m_digits.data() + m_start, m_digits.size() - m_start}; }

private:
    static constexpr std::size_t kMaxDigits = 20; ///< of the largest 64-bit number
    std::array<wchar_t, kMaxDigits> m_digits;
    std::size_t m_start = kMaxDigits;
};
