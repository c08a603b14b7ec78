#include "text/TextFormat.h"

#include "text/DecimalText.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <optional>
#include <string_view>

namespace {

constexpr std::size_t kMaxArguments = 9;
/// Far beyond any line of text; keeps a damaged template from asking for gigabytes of padding.
constexpr std::size_t kMaxWidth = 0xFFFF;
/// Room for a line of a listing, so that filling one in seldom grows the text.
constexpr std::size_t kExpectedLength = 200;

enum class Conversion {
    Text,
    Decimal32,
    Decimal64,
    Hex16,
    Hex32,
    Hex64,
    LowerHexByte,
    UpperHexByte
};

constexpr std::pair<std::wstring_view, Conversion> kConversions[] = {
    {L"s", Conversion::Text},         {L"t", Conversion::Text},       {L"", Conversion::Text},
    {L"u", Conversion::Decimal32},    {L"lu", Conversion::Decimal32}, {L"l", Conversion::Decimal32},
    {L"llu", Conversion::Decimal64},  {L"ll", Conversion::Decimal64}, {L"x", Conversion::Hex16},
    {L"lx", Conversion::Hex32},       {L"llx", Conversion::Hex64},    {L"b", Conversion::LowerHexByte},
    {L"B", Conversion::UpperHexByte},
};

struct Placeholder {
    std::size_t argument = 0; ///< Counted from 0.
    Conversion conversion = Conversion::Text;
    std::size_t width = 0;
    bool leftJustify = false;
    bool zeroPad = false;
};

bool skip(std::wstring_view& text, wchar_t wanted)
{
    const bool found = text.starts_with(wanted);
    text.remove_prefix(found ? 1 : 0);
    return found;
}

bool startsWithDigit(std::wstring_view text)
{
    return !text.empty() && text.front() >= L'0' && text.front() <= L'9';
}

std::size_t takeDigit(std::wstring_view& text)
{
    const auto digit = static_cast<std::size_t>(text.front() - L'0');
    text.remove_prefix(1);
    return digit;
}

/// Takes what follows a percent sign off `text`; nothing when that is not a placeholder.
std::optional<Placeholder> takePlaceholder(std::wstring_view& text)
{
    if (!startsWithDigit(text) || text.front() == L'0')
        return std::nullopt;
    Placeholder placeholder{.argument = takeDigit(text) - 1};
    if (!skip(text, L'!'))
        return std::nullopt;

    placeholder.leftJustify = skip(text, L'-');
    placeholder.zeroPad = skip(text, L'0');
    while (startsWithDigit(text))
        placeholder.width = std::min(placeholder.width * 10 + takeDigit(text), kMaxWidth);

    const std::size_t end = text.find(L'!');
    const auto* known = std::ranges::find(kConversions, text.substr(0, end), [](auto& entry) { return entry.first; });
    if (end == text.npos || known == std::end(kConversions))
        return std::nullopt;
    placeholder.conversion = known->second;
    text.remove_prefix(end + 1);
    return placeholder;
}

/// Takes the text before the next percent sign, and the sign, off `text`; nothing when there is no further sign.
std::optional<std::wstring_view> takeUpToPercent(std::wstring_view& text)
{
    const std::size_t percent = text.find(L'%');
    if (percent == text.npos)
        return std::nullopt;
    const std::wstring_view before = text.substr(0, percent);
    text.remove_prefix(percent + 1);
    return before;
}

using ArgumentSet = std::bitset<kMaxArguments>;

/// The arguments that the template refers to; nothing when a placeholder is malformed.
std::optional<ArgumentSet> usedArguments(std::wstring_view format)
{
    ArgumentSet used;
    while (takeUpToPercent(format)) {
        if (skip(format, L'%') || skip(format, L'!'))
            continue;
        const auto placeholder = takePlaceholder(format);
        if (!placeholder)
            return std::nullopt;
        used.set(placeholder->argument);
    }
    return used;
}

void appendPadded(std::wstring& out, std::wstring_view text, const Placeholder& placeholder)
{
    const std::size_t padding = placeholder.width - std::min(placeholder.width, text.size());
    const wchar_t pad = placeholder.zeroPad && placeholder.conversion != Conversion::Text ? L'0' : L' ';
    if (placeholder.leftJustify)
        out.append(text).append(padding, pad);
    else
        out.append(padding, pad).append(text);
}

/// Wide texts and plain numbers, which make up most of what is printed, are appended without a copy of their own.
void appendRendered(const VXStringFormat* formatter, std::wstring& out, const VXTextArgument& argument,
                    const Placeholder& placeholder)
{
    const Conversion conversion = placeholder.conversion;
    if (conversion == Conversion::Text) {
        if (const VXCSTR wide = argument.wideText())
            return appendPadded(out, wide, placeholder);
        const VXString text = argument.text();
        return appendPadded(out, text.isEmpty() ? L"" : text.str(), placeholder);
    }

    const bool wide = conversion == Conversion::Decimal64 || conversion == Conversion::Hex64;
    const VXUINT64 value = wide ? argument.number() : static_cast<VXUINT32>(argument.number());
    if (!formatter)
        return appendPadded(out, DecimalText(value).view(), placeholder);

    VXString text;
    switch (conversion) {
    case Conversion::LowerHexByte:
    case Conversion::UpperHexByte:
        formatter->toHexString(text, static_cast<VXBYTE>(value), conversion == Conversion::UpperHexByte);
        break;
    case Conversion::Hex16:
        formatter->toHexString(text, static_cast<VXUINT16>(value), false);
        break;
    case Conversion::Hex32:
        formatter->toHexString(text, static_cast<VXUINT32>(value), false);
        break;
    case Conversion::Hex64:
        formatter->toHexString(text, value, false);
        break;
    default:
        formatter->toString(text, value);
    }
    appendPadded(out, text.isEmpty() ? L"" : text.str(), placeholder);
}

/// False when the template is malformed; `out` then holds what was written before the fault showed.
bool fill(const VXStringFormat* formatter, std::wstring& out, std::wstring_view format, VXTextArguments arguments)
{
    const std::optional<ArgumentSet> used = usedArguments(format);
    if (!used)
        return false;

    if (used->any()) {
        const auto beforeGap = static_cast<std::size_t>(std::countr_one(used->to_ulong()));
        arguments = arguments.first(std::min(arguments.size(), beforeGap));
        while (const auto literal = takeUpToPercent(format)) {
            out += *literal;
            if (skip(format, L'%')) {
                out += L'%';
                continue;
            }
            const auto placeholder = takePlaceholder(format);
            if (!placeholder)
                return false;
            const VXTextArgument argument =
                placeholder->argument < arguments.size() ? arguments[placeholder->argument] : 0;
            appendRendered(formatter, out, argument, *placeholder);
        }
    }
    out += format;
    return true;
}

template <class Work>
VXUINT32 withFormatter(const VXStringFormat* formatter, Work work) noexcept
try {
    if (!formatter)
        return VX_TEXT_FAILED;
    work();
    return VX_TEXT_OK;
} catch (...) {
    return VX_TEXT_FAILED;
}

} // namespace

VXUINT64 VXTextArgument::number() const
{
    const auto* number = std::get_if<VXUINT64>(&m_value);
    return number ? *number : 0;
}

VXCSTR VXTextArgument::wideText() const
{
    const auto* wide = std::get_if<VXCSTR>(&m_value);
    return wide ? *wide : nullptr;
}

VXString VXTextArgument::text() const
{
    if (const auto* wide = std::get_if<VXCSTR>(&m_value); wide && *wide)
        return VXString(*wide);
    if (const auto* narrow = std::get_if<const char*>(&m_value); narrow && *narrow)
        return VXString(*narrow);
    return VXString(L"(NULL)");
}

std::unique_ptr<VXStringFormat> vxTextInitFormatter()
{
    return std::make_unique<VXStringFormat>();
}

VXUINT32 vxTextVFormat(const VXStringFormat* formatter, VXString& out, VXCSTR format, VXTextArguments arguments)
try {
    std::wstring text;
    text.reserve(kExpectedLength);
    const bool wellFormed = format && fill(formatter, text, format, arguments);
    // Callers read the result as a C string, so even an empty one needs a block.
    out.reallocate(static_cast<VXUINT32>(text.size()));
    out = text.c_str();
    return wellFormed ? VX_TEXT_OK : VX_TEXT_FAILED;
} catch (...) {
    return VX_TEXT_FAILED;
}

VX_DATE_ORDER vxTextGetDateFormat(const VXStringFormat* formatter)
{
    return formatter ? formatter->getDateFormat() : VX_DATE_ORDER_MDY;
}

VX_TIME_STYLE vxTextGetTimeFormat(const VXStringFormat* formatter)
{
    return formatter ? formatter->getTimeFormat() : VX_TIME_STYLE_12_HOUR;
}

VXUINT32 vxTextToString(const VXStringFormat* formatter, VXString& out, const VXDate& date, VXUINT16 flags)
{
    return withFormatter(formatter, [&] { formatter->toString(out, date, flags); });
}

VXUINT32 vxTextToString(const VXStringFormat* formatter, VXString& out, VXUINT64 value)
{
    return withFormatter(formatter, [&] { formatter->toString(out, value); });
}

VXUINT32 vxTextToHexString(const VXStringFormat* formatter, VXString& out, VXUINT16 value)
{
    return withFormatter(formatter, [&] { formatter->toHexString(out, value, false); });
}

VXUINT32 vxTextToHexString(const VXStringFormat* formatter, VXString& out, VXUINT32 value)
{
    return withFormatter(formatter, [&] { formatter->toHexString(out, value, false); });
}

VXUINT32 vxTextToHexString(const VXStringFormat* formatter, VXString& out, VXUINT64 value)
{
    return withFormatter(formatter, [&] { formatter->toHexString(out, value, false); });
}

VXUINT32 vxTextAttributeToString(const VXStringFormat* formatter, VXString& out, VXUINT32 attributes, VXUINT16 style)
{
    return withFormatter(formatter, [&] { formatter->attributeToString(out, attributes, style); });
}

VXUINT32 vxTextSizeToString(const VXStringFormat* formatter, VXString& out, VXUINT64 bytes, VXUINT16 flags)
{
    return withFormatter(formatter, [&] { formatter->sizeToString(out, bytes, flags); });
}

VXUINT32 vxTextRatioToString(const VXStringFormat* formatter, VXString& out, VXUINT64 normalSize,
                             VXUINT64 compressedSize)
{
    return withFormatter(formatter, [&] { formatter->ratioToString(out, normalSize, compressedSize); });
}
