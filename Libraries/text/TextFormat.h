#pragma once

#include "text/VXStringFormat.h"

#include <array>
#include <concepts>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

/// Results of the `vxText` functions, which never throw.
inline constexpr VXUINT32 VX_TEXT_OK = 0;
inline constexpr VXUINT32 VX_TEXT_FAILED = 4;

/// One argument of a template: a number, a wide text or an 8-bit text in the local code page. Texts are not copied.
class VXTextArgument {
public:
    template <class Number>
    requires std::integral<Number> || std::is_enum_v<Number> VXTextArgument(Number number)
        : m_value(static_cast<VXUINT64>(number))
    {}
    VXTextArgument(std::nullptr_t) : m_value(VXCSTR{}) {}
    VXTextArgument(VXCSTR text) : m_value(text) {}
    VXTextArgument(const VXString& text) : m_value(text.isEmpty() ? L"" : text.str()) {}
    VXTextArgument(const std::wstring& text) : m_value(text.c_str()) {}
    VXTextArgument(const char* text) : m_value(text) {}
    VXTextArgument(const std::string& text) : m_value(text.c_str()) {}

    /// 0 for a text.
    VXUINT64 number() const;
    /// "(NULL)" for a null pointer or a number.
    VXString text() const;
    /// The text when it is a wide one and not null, else null.
    VXCSTR wideText() const;

private:
    std::variant<VXUINT64, VXCSTR, const char*> m_value;
};

using VXTextArguments = std::span<const VXTextArgument>;

/// A formatter for the current locale. The functions below take it by plain pointer.
std::unique_ptr<VXStringFormat> vxTextInitFormatter();

/// Fills a positional template into `out`, which may itself be among the arguments.
///
/// A placeholder is "%N!spec!", where N is 1 to 9 and spec is an optional "-" (left-justify), an optional width (a
/// leading 0 pads numbers with zeros) and a conversion:
///
///     s, t, or none     a text
///     u, lu, l          32 bits in decimal
///     llu, ll           64 bits in decimal
///     x, lx, llx        16, 32 and 64 bits in hexadecimal, zero-filled
///     b, B              8 bits in lower- and upper-case hexadecimal
///
/// "%%" is a percent sign, except that a template without placeholders is copied as it stands. Arguments are numbered
/// without gaps. With a formatter decimal digits are grouped; **without one every number is plain decimal**, the
/// hexadecimal conversions included. A malformed template answers `VX_TEXT_FAILED`.
VXUINT32 vxTextVFormat(const VXStringFormat* formatter, VXString& out, VXCSTR format, VXTextArguments arguments);

template <class... Arguments>
VXUINT32 vxTextFormat(const VXStringFormat* formatter, VXString& out, VXCSTR format, const Arguments&... arguments)
{
    const std::array<VXTextArgument, sizeof...(Arguments)> list{VXTextArgument(arguments)...};
    return vxTextVFormat(formatter, out, format, list);
}

/// `vxTextFormat` as an expression, for templates that are known to be well-formed.
template <class... Arguments>
VXString vxTextFormatted(const VXStringFormat* formatter, VXCSTR format, const Arguments&... arguments)
{
    VXString out;
    vxTextFormat(formatter, out, format, arguments...);
    return out;
}

/// A null formatter answers month/day/year and the 12-hour clock.
VX_DATE_ORDER vxTextGetDateFormat(const VXStringFormat* formatter);
VX_TIME_STYLE vxTextGetTimeFormat(const VXStringFormat* formatter);

/// The members of `VXStringFormat` as calls that never throw. A null formatter fails and leaves `out` untouched.
VXUINT32 vxTextToString(const VXStringFormat* formatter, VXString& out, const VXDate& date, VXUINT16 flags);
VXUINT32 vxTextToString(const VXStringFormat* formatter, VXString& out, VXUINT64 value);
VXUINT32 vxTextToHexString(const VXStringFormat* formatter, VXString& out, VXUINT16 value);
VXUINT32 vxTextToHexString(const VXStringFormat* formatter, VXString& out, VXUINT32 value);
VXUINT32 vxTextToHexString(const VXStringFormat* formatter, VXString& out, VXUINT64 value);
VXUINT32 vxTextAttributeToString(const VXStringFormat* formatter, VXString& out, VXUINT32 attributes, VXUINT16 style);
VXUINT32 vxTextSizeToString(const VXStringFormat* formatter, VXString& out, VXUINT64 bytes, VXUINT16 flags);
VXUINT32 vxTextRatioToString(const VXStringFormat* formatter, VXString& out, VXUINT64 normalSize,
                             VXUINT64 compressedSize);
