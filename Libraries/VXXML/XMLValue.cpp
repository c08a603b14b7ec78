/*
 * Converts between text and typed values: names and codes, unsigned numbers, UTF-8 strings and
 * dates. The number and date readers eat a view from the front, each helper removing what it
 * recognised. When a lookup or a reader returns false, the caller's output variable keeps its old
 * value.
 */
#include <Arcavel/VXXMLValue.h>

#include <Arcavel/VXDate.h>
#include <Arcavel/VXException.h>
#include <Arcavel/VXLocale.h>
#include <Arcavel/VXString.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string_view>

namespace {

constexpr std::string_view kWhitespace = " \t\n\v\f\r";
constexpr std::string_view kDigits = "0123456789abcdef";
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 9999;

// Changes A to Z only, whatever the locale; bytes of UTF-8 sequences pass through unchanged.
constexpr char toLowerASCII(char character)
{
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

void skipWhitespace(std::string_view& text)
{
    // Text of nothing but whitespace makes the search return npos, which the minimum turns into
    // removing everything.
    text.remove_prefix(std::min(text.find_first_not_of(kWhitespace), text.size()));
}

bool consume(std::string_view& text, char character)
{
    const bool found = text.starts_with(character);
    text.remove_prefix(found ? 1 : 0);
    return found;
}

template <class Number>
bool readLowBits(const char* text, Number& value)
{
    VXUINT64 wide = 0;
    if (!vxReadUINT64(text, wide))
        return false;
    // Keeps the low bits and does not fail on large numbers: 65537 read into 16 bits gives 1.
    value = static_cast<Number>(wide);
    return true;
}

bool consumeDateField(std::string_view& text, VXINT16& field)
{
    skipWhitespace(text);
    // from_chars accepts neither leading whitespace nor a plus sign, so both are removed first.
    consume(text, '+');
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), field);
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return error == std::errc();
}

} // namespace

VXBOOL vxFindCodeByName(std::span<const NAME_CODE> table, const char* name, VXUINT32* code)
{
    VX_RAISE_IF(!name || !code, VX_E_INVALID_PARAMETER);
    const auto row = std::ranges::find_if(table, [&](const NAME_CODE& candidate) {
        // Both names must match over their full length, so a mere prefix is not enough. When names
        // repeat, the first row wins.
        return std::ranges::equal(std::string_view(candidate.name), std::string_view(name), {}, toLowerASCII,
                                  toLowerASCII);
    });
    if (row == table.end())
        return false;
    *code = row->code;
    return true;
}

VXBOOL vxFindNameByCode(std::span<const NAME_CODE> table, VXUINT32 code, const char** name)
{
    VX_RAISE_IF(!name, VX_E_INVALID_PARAMETER);
    const auto row = std::ranges::find(table, code, &NAME_CODE::code);
    if (row == table.end())
        return false;
    *name = row->name;
    return true;
}

VXBOOL vxReadUINT64(const char* text, VXUINT64& value)
{
    std::string_view rest = text ? text : "";
    skipWhitespace(rest);
    // Measured after the whitespace, so that skipped blanks do not count as a number below.
    const size_t length = rest.size();

    // The prefix selects the base: "017" is octal 15, and "0x1F" is 1 * 16 + 15 = 31. The zero
    // consumed here counts as input, so a lone "0" succeeds with the value 0.
    VXUINT64 base = consume(rest, '0') ? 8 : 10;
    if (consume(rest, 'x'))
        base = 16;

    VXUINT64 number = 0;
    // Stops at the first character that is no digit and ignores the rest, so "12 px" reads as 12.
    for (size_t digit; !rest.empty() && (digit = kDigits.find(toLowerASCII(rest.front()))) != kDigits.npos;) {
        number = number * base + digit;
        rest.remove_prefix(1);
    }
    if (rest.size() == length)
        return false;
    value = number;
    return true;
}

VXBOOL vxReadUINT32(const char* text, VXUINT32& value)
{
    return readLowBits(text, value);
}

VXBOOL vxReadUINT16(const char* text, VXUINT16& value)
{
    return readLowBits(text, value);
}

std::string vxWriteUINT64(VXUINT64 value, int base)
{
    if (base != 8 && base != 16)
        return std::to_string(value);
    char digits[std::numeric_limits<VXUINT64>::digits];
    char* const end = std::to_chars(digits, std::end(digits), value, base).ptr;
    // The prefix lets vxReadUINT64 find the base again: 31 becomes "0x1f" in base 16, and 8
    // becomes "010" in base 8. Bases other than 8 and 16 were written as decimal above.
    return std::string(base == 16 ? "0x" : "0").append(digits, end);
}

VXString& vxDecodeUTF8(VXString& out, const char* text)
{
    out.empty();
    out.append(text, VX_NPOS, VX_CP_UTF8);
    return out;
}

VXBuffer& vxEncodeUTF8(VXBuffer& out, VXCSTR text)
{
    if (text && *text)
        vxUnicode2Code(out, text, VX_NPOS, nullptr, VX_CP_UTF8);
    else
        out.zeroMemory();
    return out;
}

std::string vxWriteDate(const VXDate& date)
{
    std::tm fields{};
    date.getGmtTm(&fields);
    // Sized for the longest year an int can give, with its sign and the terminating null, because
    // strftime returns 0 when the text does not fit.
    char text[sizeof "-2147483648-12-31 23:59:59"];
    return {text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields)};
}

VXBOOL vxReadDate(const char* text, VXDate& date)
{
    VX_RAISE_IF(!text, VX_E_INVALID_PARAMETER);
    std::string_view rest = text;
    VXINT16 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The order of the operands is the grammar, as each one consumes its part. From "2024-03-05
    // 10:20:30" this leaves " 10:20:30", whose blank the hour field skips. A date without a time
    // is refused.
    const bool hasDay = consumeDateField(rest, year) && consume(rest, '-') && consumeDateField(rest, month) &&
                        consume(rest, '-') && consumeDateField(rest, day);
    const bool hasTime = consumeDateField(rest, hour) && consume(rest, ':') && consumeDateField(rest, minute) &&
                         consume(rest, ':') && consumeDateField(rest, second);
    // A year in short form fails as well: "24" is read as the year 24, below 1900.
    if (!hasDay || !hasTime || year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    date = VXDate(year, month, day, hour, minute, second);
    return true;
}
