#pragma once

#include <Arcavel/VXDate.h>
#include <Arcavel/VXString.h>

#include <string>

enum VX_DATE_ORDER : int {
    VX_DATE_ORDER_MDY = 0,
    VX_DATE_ORDER_DMY = 1,
    VX_DATE_ORDER_YMD = 2,
};

enum VX_TIME_STYLE : int {
    VX_TIME_STYLE_12_HOUR = 0,
    VX_TIME_STYLE_24_HOUR = 1,
};

/// How a date is shown. Without either date flag the date text is empty; without either time flag seconds are shown.
inline constexpr VXUINT16 VX_TEXT_DATE_LONG = 0x01;
inline constexpr VXUINT16 VX_TEXT_DATE_SHORT = 0x02;
inline constexpr VXUINT16 VX_TEXT_NO_TIME = 0x04;
inline constexpr VXUINT16 VX_TEXT_NO_DATE = 0x08;
inline constexpr VXUINT16 VX_TEXT_NO_SECONDS = 0x10;
inline constexpr VXUINT16 VX_TEXT_HOURS_ONLY = 0x20;
inline constexpr VXUINT16 VX_TEXT_SHORT_AM_PM = 0x40; ///< "a" and "p" for " AM" and " PM".

/// A size as a column of eight characters, not as a grouped number.
inline constexpr VXUINT16 VX_TEXT_SIZE_FIXED_WIDTH = 0x40;

/// Which part of an attribute word is shown (one of the first three), and in which form.
inline constexpr VXUINT16 VX_TEXT_ATTR_DOS = 0x01;
inline constexpr VXUINT16 VX_TEXT_ATTR_UNIX = 0x02;
inline constexpr VXUINT16 VX_TEXT_ATTR_WINDOWS = 0x04;
inline constexpr VXUINT16 VX_TEXT_ATTR_LETTERS = 0x00; ///< "-rw-r--r--", or a letter for each attribute that is set.
inline constexpr VXUINT16 VX_TEXT_ATTR_COLUMNS = 0x10; ///< "0644", or a column for each attribute.

/// What a locale says about dates and numbers, as `nl_langinfo` spells it. An empty text selects the default.
struct VXLocaleConventions {
    std::string thousandsSeparator;
    std::string decimalPoint;
    std::string dateFormat;
    std::string timeFormat;

    static VXLocaleConventions current();
};

/// Renders dates, numbers, sizes, ratios and attributes in a locale's conventions. Each function replaces the
/// content of `out` and returns it. Read-only once made, so threads may share one.
class VXStringFormat {
public:
    explicit VXStringFormat(const VXLocaleConventions& conventions = VXLocaleConventions::current());

    VX_DATE_ORDER getDateFormat() const { return m_dateOrder; }
    VX_TIME_STYLE getTimeFormat() const { return m_timeStyle; }

    /// The date in local time.
    VXString& toString(VXString& out, const VXDate& date, VXUINT16 flags) const;
    /// The number in decimal, its digits grouped in threes.
    VXString& toString(VXString& out, VXUINT64 value) const;
    /// The size in the smallest unit that needs no more than four digits.
    VXString& sizeToString(VXString& out, VXUINT64 bytes, VXUINT16 flags) const;
    /// The space saved, in percent with one decimal.
    VXString& ratioToString(VXString& out, VXUINT64 normalSize, VXUINT64 compressedSize) const;

    /// The texts of sizeToString, ratioToString, toHexString and attributeToString, appended to `out`, which a listing
    /// reuses for every line.
    void appendSize(std::wstring& out, VXUINT64 bytes, VXUINT16 flags) const;
    void appendRatio(std::wstring& out, VXUINT64 normalSize, VXUINT64 compressedSize) const;
    static void appendHexDigits(std::wstring& out, VXUINT64 value, std::size_t digits, bool upper);
    static void appendAttributes(std::wstring& out, VXUINT32 attributes, VXUINT16 style);

    /// Zero-filled to the width of the value's type.
    template <class Unsigned>
    static VXString& toHexString(VXString& out, Unsigned value, bool upper)
    {
        return toHexDigits(out, value, 2 * sizeof value, upper);
    }
    static VXString& attributeToString(VXString& out, VXUINT32 attributes, VXUINT16 style);

private:
    static VXString& toHexDigits(VXString& out, VXUINT64 value, std::size_t digits, bool upper);

    void adoptDateFormat(const std::string& format);
    std::wstring formatNumber(VXUINT64 value) const;
    void appendNumber(std::wstring& out, VXUINT64 value) const;
    VXString formatDate(const std::tm& fields, VXUINT16 flags) const;
    VXString formatTime(const std::tm& fields, VXUINT16 flags) const;

    VXString m_thousandsSeparator;
    VXString m_decimalPoint;
    std::string m_longDateFormat;
    std::string m_shortDateFormat;
    VX_DATE_ORDER m_dateOrder = VX_DATE_ORDER_MDY;
    VX_TIME_STYLE m_timeStyle = VX_TIME_STYLE_24_HOUR;
};
