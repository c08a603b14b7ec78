#include "text/VXStringFormat.h"

#include "text/DecimalText.h"
#include "text/TextFormat.h"

#include <langinfo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::size_t kNotFound = std::string::npos;
constexpr std::size_t kDigitsPerGroup = 3;
constexpr std::size_t kMaxDateCharacters = 80;
constexpr int kNoon = 12;

/// Indexed by `VX_DATE_ORDER`.
constexpr const char* kShortDateFormats[] = {"%m/%d/%Y", "%d/%m/%Y", "%Y/%m/%d"};
constexpr const char* kLongDateFormats[] = {"%A, %B %d, %Y", "%A, %d %B, %Y", "%A, %Y %B %d"};

bool replaceFirst(std::string& text, std::string_view find, std::string_view replacement)
{
    const std::size_t at = text.find(find);
    if (at != kNotFound)
        text.replace(at, find.size(), replacement);
    return at != kNotFound;
}

/// Spells out the conversions that stand for several, so that the letters show which fields a format has.
std::string expandShorthands(std::string format)
{
    constexpr std::pair<const char*, const char*> kShorthands[] = {
        {"%T", "%H:%M:%S"}, {"%R", "%H:%M"}, {"%D", "%m/%d/%y"}, {"%F", "%Y-%m-%d"}};
    for (const auto& [shorthand, fields] : kShorthands)
        replaceFirst(format, shorthand, fields);
    return format;
}

/// The position of the first of `letters`, in their order of preference, that the format has at all.
std::size_t findPreferred(const std::string& format, std::string_view letters)
{
    for (const char letter : letters) {
        if (const std::size_t at = format.find(letter); at != kNotFound)
            return at;
    }
    return kNotFound;
}

bool hasNames(const std::string& format)
{
    return std::ranges::any_of(std::array{"%a", "%A", "%b", "%B"},
                               [&](const char* name) { return format.find(name) != kNotFound; });
}

VX_DATE_ORDER dateOrderOf(const std::string& format)
{
    const bool named = hasNames(format);
    const std::size_t month = findPreferred(format, named ? "bBm" : "m");
    const std::size_t day = findPreferred(format, "d");
    const std::size_t year = findPreferred(format, "yY");
    if (month == kNotFound || day == kNotFound || (year == kNotFound && !named))
        return VX_DATE_ORDER_MDY;
    if (month > day)
        return VX_DATE_ORDER_DMY;
    return year < month ? VX_DATE_ORDER_YMD : VX_DATE_ORDER_MDY;
}

VXString textOr(const std::string& text, VXCSTR fallback)
{
    return text.empty() ? VXString(fallback) : VXString(text.c_str());
}

} // namespace

VXLocaleConventions VXLocaleConventions::current()
{
    return {nl_langinfo(THOUSEP), nl_langinfo(RADIXCHAR), nl_langinfo(D_FMT), nl_langinfo(T_FMT)};
}

VXStringFormat::VXStringFormat(const VXLocaleConventions& conventions)
    : m_thousandsSeparator(textOr(conventions.thousandsSeparator, L",")),
      m_decimalPoint(textOr(conventions.decimalPoint, L"."))
{
    adoptDateFormat(expandShorthands(conventions.dateFormat.empty() ? "%D" : conventions.dateFormat));

    const std::string timeFormat = expandShorthands(conventions.timeFormat);
    if (!timeFormat.empty() && timeFormat.find('H') == kNotFound)
        m_timeStyle = VX_TIME_STYLE_12_HOUR;
}

void VXStringFormat::adoptDateFormat(const std::string& format)
{
    m_dateOrder = dateOrderOf(format);
    m_longDateFormat = hasNames(format) ? format : kLongDateFormats[m_dateOrder];
    m_shortDateFormat = hasNames(format) ? kShortDateFormats[m_dateOrder] : format;
    replaceFirst(m_longDateFormat, "%y", "%Y");
    replaceFirst(m_shortDateFormat, "%y", "%Y");
}

VXString& VXStringFormat::toString(VXString& out, const VXDate& date, VXUINT16 flags) const
{
    out.truncate(0);
    std::tm fields{};
    if (!date.getLocalTm(&fields))
        return out;

    if (!(flags & VX_TEXT_NO_DATE))
        out += formatDate(fields, flags);
    if (!(flags & (VX_TEXT_NO_DATE | VX_TEXT_NO_TIME)))
        out += L" ";
    if (!(flags & VX_TEXT_NO_TIME))
        out += formatTime(fields, flags);
    return out;
}

VXString VXStringFormat::formatDate(const std::tm& fields, VXUINT16 flags) const
{
    if (!(flags & (VX_TEXT_DATE_LONG | VX_TEXT_DATE_SHORT)))
        return {};
    const std::string& format = flags & VX_TEXT_DATE_LONG ? m_longDateFormat : m_shortDateFormat;
    std::string text(kMaxDateCharacters * MB_CUR_MAX, '\0');
    text.resize(std::strftime(text.data(), text.size(), format.c_str(), &fields));
    return VXString(text.c_str());
}

VXString VXStringFormat::formatTime(const std::tm& fields, VXUINT16 flags) const
{
    const bool twelveHours = m_timeStyle == VX_TIME_STYLE_12_HOUR;
    int hour = fields.tm_hour;
    if (twelveHours)
        hour = hour % kNoon == 0 ? kNoon : hour % kNoon;

    VXCSTR format = L"%1!2lu!:%2!02lu!:%3!02lu!";
    if (flags & VX_TEXT_HOURS_ONLY)
        format = L"%1!2lu!";
    else if (flags & VX_TEXT_NO_SECONDS)
        format = L"%1!2lu!:%2!02lu!";
    VXString text = vxTextFormatted(this, format, hour, fields.tm_min, fields.tm_sec);

    if (twelveHours && (flags & VX_TEXT_SHORT_AM_PM))
        text += fields.tm_hour < kNoon ? L"a" : L"p";
    else if (twelveHours)
        text += fields.tm_hour < kNoon ? L" AM" : L" PM";
    return text;
}

std::wstring VXStringFormat::formatNumber(VXUINT64 value) const
{
    std::wstring text;
    appendNumber(text, value);
    return text;
}

void VXStringFormat::appendNumber(std::wstring& out, VXUINT64 value) const
{
    const DecimalText number(value);
    const std::wstring_view digits = number.view();
    const std::wstring_view separator = m_thousandsSeparator.view();
    // The digits before the first separator, then each group of three behind one.
    std::size_t lead = digits.size() % kDigitsPerGroup;
    lead = lead == 0 ? std::min(kDigitsPerGroup, digits.size()) : lead;
    out += digits.substr(0, lead);
    for (std::size_t group = lead; group < digits.size(); group += kDigitsPerGroup)
        out.append(separator).append(digits.substr(group, kDigitsPerGroup));
}

VXString& VXStringFormat::toString(VXString& out, VXUINT64 value) const
{
    return out = formatNumber(value).c_str();
}

VXString& VXStringFormat::toHexDigits(VXString& out, VXUINT64 value, std::size_t digits, bool upper)
{
    std::wstring text;
    appendHexDigits(text, value, digits, upper);
    return out = text.c_str();
}

void VXStringFormat::appendHexDigits(std::wstring& out, VXUINT64 value, std::size_t digits, bool upper)
{
    const std::wstring_view alphabet = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    out.append(digits, L'0');
    for (auto digit = out.rbegin(); digit != out.rbegin() + static_cast<std::ptrdiff_t>(digits);
         ++digit, value /= alphabet.size())
        *digit = alphabet[value % alphabet.size()];
}

VXString& VXStringFormat::sizeToString(VXString& out, VXUINT64 bytes, VXUINT16 flags) const
{
    std::wstring text;
    appendSize(text, bytes, flags);
    return out = text.c_str();
}

void VXStringFormat::appendSize(std::wstring& out, VXUINT64 bytes, VXUINT16 flags) const
{
    constexpr VXCSTR kUnits[] = {L"B", L"KB", L"MB", L"GB", L"TB", L"PB"};
    constexpr VXUINT64 kLargestShown = 9999;
    constexpr std::size_t kBitsPerUnit = 10;
    constexpr std::size_t kFixedWidth = 7; ///< of the number of bytes, which has the shortest unit

    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && bytes > kLargestShown << unit * kBitsPerUnit)
        ++unit;
    const VXUINT64 shown = bytes >> unit * kBitsPerUnit;

    // Written directly, not through a template: a listing shows two sizes on every line.
    if (flags & VX_TEXT_SIZE_FIXED_WIDTH) {
        const std::size_t width = unit == 0 ? kFixedWidth : kFixedWidth - 1;
        const DecimalText number(shown);
        const std::wstring_view digits = number.view();
        out.append(width - std::min(width, digits.size()), L' ').append(digits);
    } else {
        appendNumber(out, shown);
        out += L' ';
    }
    out += kUnits[unit];
}

VXString& VXStringFormat::ratioToString(VXString& out, VXUINT64 normalSize, VXUINT64 compressedSize) const
{
    std::wstring text;
    appendRatio(text, normalSize, compressedSize);
    return out = text.c_str();
}

void VXStringFormat::appendRatio(std::wstring& out, VXUINT64 normalSize, VXUINT64 compressedSize) const
{
    constexpr VXUINT64 kWhole = 1000; // in tenths of a percent
    constexpr VXUINT64 kLargestExactSize = UINT32_MAX / kWhole;

    VXUINT64 saved = 0;
    if (normalSize != 0 && compressedSize <= normalSize) {
        for (; normalSize > kLargestExactSize; normalSize /= 2)
            compressedSize /= 2;
        saved = kWhole - compressedSize * kWhole / normalSize;
    }
    // As "%1!2lu!%3!s!%2!lu!%%" would have it, without parsing that for every line of a listing.
    constexpr std::size_t kWholeWidth = 2;
    const std::size_t start = out.size();
    appendNumber(out, saved / 10);
    const std::size_t wholeLength = out.size() - start;
    out.insert(start, kWholeWidth - std::min(kWholeWidth, wholeLength), L' ');
    out += m_decimalPoint.view();
    appendNumber(out, saved % 10);
    out += L'%';
}
