#include "BREVIKC/options/ValueParsers.h"

#include "text/VXStringFormat.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

constexpr std::string_view kDigits = "0123456789";

struct Unit {
    std::string_view letter;
    VXUINT64 factor;
};

constexpr VXUINT64 kSecondsPerDay = 86'400;
constexpr Unit kTimeUnits[] = {{"", kSecondsPerDay}, {"D", kSecondsPerDay}, {"H", 3'600}, {"M", 60}, {"S", 1}};
constexpr Unit kSizeUnits[] = {{"", 1},           {"B", 1},          {"K", 1ULL << 10},
                               {"M", 1ULL << 20}, {"G", 1ULL << 30}, {"T", 1ULL << 40}};

struct Quantity {
    VXUINT64 amount;
    VXUINT64 factor;
};

std::optional<Quantity> parseQuantity(std::string_view text, std::span<const Unit> units, VXUINT64 max)
{
    const auto count = takeDigits(text);
    const auto unit = std::ranges::find_if(
        units, [letter = text.substr(0, 1)](const Unit& each) { return equalsIgnoreCase(each.letter, letter); });
    if (!count || unit == units.end() || *count > max / unit->factor)
        return std::nullopt;
    return Quantity{*count * unit->factor, unit->factor};
}

std::optional<VXUINT32> parseYear(std::string_view digits)
{
    constexpr VXUINT32 kFirstYear = 1900;
    constexpr VXUINT32 kFirstShortYear = 1981;
    constexpr VXUINT32 kCentury = 100;

    if (digits.size() > 2)
        return parseNumber(digits, kFirstYear);
    const auto ofCentury = parseNumber(digits);
    if (!ofCentury)
        return std::nullopt;
    const VXUINT32 year = kFirstYear + *ofCentury;
    return year < kFirstShortYear ? year + kCentury : year;
}

VXDate localMidnight(int year, int month, int day)
{
    VXDate date(year, month, day, 0, 0, 0);
    date.shiftToGMT();
    return date;
}

} // namespace

std::vector<std::string_view> splitList(std::string_view list)
{
    std::vector<std::string_view> elements;
    for (std::size_t comma; (comma = list.find(',')) != list.npos; list.remove_prefix(comma + 1))
        elements.push_back(list.substr(0, comma));
    elements.push_back(list);
    return elements;
}

VXUINT32 combineKeywords(std::string_view list, KeywordTable table, VXUINT32& bits)
{
    VXUINT32 result = bits;
    for (const std::string_view element : splitList(list)) {
        VXUINT32 value = 0;
        if (const VXUINT32 status = vxSearchOption(element, table, value))
            return status;
        result = value == 0 || isComplement(value) ? result & value : result | value;
    }
    bits = result;
    return 0;
}

std::optional<VXUINT64> takeDigits(std::string_view& text, VXUINT64 max)
{
    VXUINT64 number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    text.remove_prefix(end - text.data());
    if (error == std::errc::result_out_of_range || number > max)
        return std::nullopt;
    return number;
}

std::optional<VXUINT32> parseNumber(std::string_view text, VXUINT32 min, VXUINT32 max, int radix)
{
    VXUINT32 number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, radix);
    if (error != std::errc() || end != text.data() + text.size() || number < min || number > max)
        return std::nullopt;
    return number;
}

std::optional<VXUINT64> parseSizeValue(std::string_view text)
{
    const auto size = parseQuantity(text, kSizeUnits, VXUINT64_MAX);
    return size ? std::optional(size->amount) : std::nullopt;
}

std::optional<TimeSpan> parseTimeSpan(std::string_view text)
{
    const auto seconds = parseQuantity(text, kTimeUnits, std::numeric_limits<VXINT64>::max());
    if (!seconds)
        return std::nullopt;
    return TimeSpan{VXDateSpan(static_cast<VXINT64>(seconds->amount)), seconds->factor == kSecondsPerDay};
}

std::optional<VXDate> readDate(std::string_view text, VX_DATE_ORDER order)
{
    constexpr VXUINT32 kMonths = 12;
    constexpr VXUINT32 kLongestMonth = 31;
    constexpr std::size_t kShortForm = 6; // Two digits each for month, day and year,
    constexpr std::size_t kLongForm = 8;  // or four for the year.
    constexpr std::size_t kField = 2;
    constexpr std::size_t kMonthAndDay = 2 * kField;

    if ((text.size() != kShortForm && text.size() != kLongForm) || text.find_first_not_of(kDigits) != text.npos)
        return std::nullopt;
    const std::size_t yearDigits = text.size() - kMonthAndDay;
    const bool yearFirst = order == VX_DATE_ORDER_YMD;
    const bool dayFirst = order == VX_DATE_ORDER_DMY;
    const std::string_view monthAndDay = text.substr(yearFirst ? yearDigits : 0, kMonthAndDay);

    const auto year = parseYear(text.substr(yearFirst ? 0 : kMonthAndDay, yearDigits));
    const auto month = parseNumber(monthAndDay.substr(dayFirst ? kField : 0, kField), 1, kMonths);
    const auto day = parseNumber(monthAndDay.substr(dayFirst ? 0 : kField, kField), 1, kLongestMonth);
    if (!year || !month || !day)
        return std::nullopt;
    return localMidnight(*year, *month, *day);
}

VXDate startOfToday()
{
    constexpr int kTmBaseYear = 1900;
    std::tm now{};
    VXDate::currentTime().getLocalTm(&now);
    return localMidnight(kTmBaseYear + now.tm_year, now.tm_mon + 1, now.tm_mday);
}

std::optional<VXBuffer> parseHexBytes(std::string_view text)
{
    constexpr int kHexadecimal = 16;
    if (text.empty() || text.size() % 2 != 0)
        return std::nullopt;

    VXBuffer bytes;
    for (; !text.empty(); text.remove_prefix(2)) {
        const auto number = parseNumber(text.substr(0, 2), 0, UINT8_MAX, kHexadecimal);
        if (!number)
            return std::nullopt;
        const auto byte = static_cast<VXBYTE>(*number);
        bytes.appendData(&byte, 1);
    }
    return bytes;
}
