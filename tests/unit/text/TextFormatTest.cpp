#include "text/TextFormat.h"

#include "support/Testing.h"

#include <functional>

namespace {

const VXStringFormat& english()
{
    static const VXStringFormat format;
    return format;
}

template <class... Arguments>
VXString fill(VXCSTR format, const Arguments&... arguments)
{
    VXString out = L"stale";
    EXPECT_EQ(vxTextFormat(&english(), out, format, arguments...), VX_TEXT_OK);
    return out;
}

} // namespace

TEST(TextFormat, FillsAndPadsPlaceholders)
{
    EXPECT_EQ(fill(L"%2!lu! items on %1!s!, %1!s! 100%%", L"disk", 1234567), L"1,234,567 items on disk, disk 100%");
    EXPECT_EQ(fill(L"%1!-4s!|%2!4!|%3!04t!|%4!05lu!", L"ab", VXString(L"cd"), "\xC3\xA9", 42),
              L"ab  |  cd|   \u00e9|00042");
    EXPECT_EQ(fill(L"%1!u! %2!lu! %3!llu!", 3'000'000'000U, -1, VXUINT64_MAX),
              L"3,000,000,000 4,294,967,295 18,446,744,073,709,551,615");
    EXPECT_EQ(fill(L"%1!x! %2!lx! %3!llx! %4!b! %5!B!", 0x12345, 0x1234, 0xA00000000B, 0x1AB, 0x1AB),
              L"2345 00001234 000000a00000000b ab AB");
    EXPECT_EQ(vxTextFormatted(nullptr, L"%1!lu! %2!lx!", 1234567, 0x10), L"1234567 16");
    EXPECT_EQ(fill(L"100%% done%!"), L"100%% done%!");
}

TEST(TextFormat, MissingArgumentsAreHarmless)
{
    EXPECT_EQ(fill(L"%2!s!", L"one", L"two"), L"(NULL)");
    EXPECT_EQ(fill(L"%1!s! %2!s! %3!lu! %4!t!", nullptr, 7, L"text"), L"(NULL) (NULL) 0 (NULL)");

    VXString text = L"self";
    vxTextFormat(nullptr, text, L"<%1!s!>", text);
    EXPECT_EQ(text, L"<self>");
}

TEST(TextFormat, RefusesMalformedTemplates)
{
    VXString out;
    for (const VXCSTR format : {L"a%0!s!", L"a%1s", L"a%1!d!", L"a%1!X!", L"a%1!s", L"a%1!s!%"}) {
        EXPECT_EQ(vxTextFormat(nullptr, out, format, L"x"), VX_TEXT_FAILED);
        EXPECT_TRUE(out.isEmpty());
    }
    EXPECT_EQ(vxTextFormat(nullptr, out, L"a%1!s!%!b", L"x"), VX_TEXT_FAILED);
    EXPECT_EQ(vxTextToString(nullptr, out, 5), VX_TEXT_FAILED);
    EXPECT_EQ(out, L"ax");
}

TEST(TextFormat, DatesFollowTheLocale)
{
    const struct {
        const char* dateFormat;
        const char* timeFormat;
        VX_DATE_ORDER order;
        VXCSTR shortText;
        VXCSTR longText;
    } cases[] = {
        {"", "", VX_DATE_ORDER_MDY, L"02/03/2041 21:05:07", L"Sunday, February 03, 2041"},
        {"%d.%m.%y", "%T", VX_DATE_ORDER_DMY, L"03.02.2041 21:05:07", L"Sunday, 03 February, 2041"},
        {"%F", "%r", VX_DATE_ORDER_YMD, L"2041-02-03  9:05:07 PM", L"Sunday, 2041 February 03"},
        {"%A %d %b %y", "%R", VX_DATE_ORDER_DMY, L"03/02/2041 21:05:07", L"Sunday 03 Feb 2041"},
    };
    const VXDate evening(2041, 2, 3, 21, 5, 7);
    VXString out;
    for (const auto& test : cases) {
        const VXStringFormat format({.dateFormat = test.dateFormat, .timeFormat = test.timeFormat});
        EXPECT_EQ(format.getDateFormat(), test.order);
        EXPECT_EQ(format.toString(out, evening, VX_TEXT_DATE_SHORT), test.shortText);
        EXPECT_EQ(format.toString(out, evening, VX_TEXT_DATE_LONG | VX_TEXT_NO_TIME), test.longText);
    }

    const VXStringFormat american({.timeFormat = "%I:%M:%S %p"});
    constexpr VXUINT16 kBrief = VX_TEXT_NO_DATE | VX_TEXT_SHORT_AM_PM;
    EXPECT_EQ(american.toString(out, VXDate(2041, 2, 3, 0, 5, 7), kBrief | VX_TEXT_NO_SECONDS), L"12:05a");
    EXPECT_EQ(american.toString(out, VXDate(2041, 2, 3, 12, 5, 7), kBrief | VX_TEXT_HOURS_ONLY), L"12p");
}

TEST(TextFormat, NumbersFollowTheLocale)
{
    const VXStringFormat french({.thousandsSeparator = "\u202F", .decimalPoint = ","});
    VXString out;
    EXPECT_EQ(french.toString(out, 123'456'789), L"123\u202F456\u202F789");
    EXPECT_EQ(french.toString(out, 1'234'567), L"1\u202F234\u202F567");
    EXPECT_EQ(french.ratioToString(out, 1000, 333), L"66,7%");
}

TEST(TextFormat, SizesAndRatios)
{
    VXString out;
    const std::tuple<VXUINT64, VXCSTR, VXCSTR> sizes[] = {{9999, L"9,999 B", L"   9999B"},
                                                          {10'000, L"9 KB", L"     9KB"},
                                                          {10'238'976, L"9,999 KB", L"  9999KB"},
                                                          {10'238'977, L"9 MB", L"     9MB"},
                                                          {VXUINT64_MAX, L"16,383 PB", L" 16383PB"}};
    for (const auto& [bytes, grouped, fixed] : sizes) {
        EXPECT_EQ(english().sizeToString(out, bytes, 0), grouped);
        EXPECT_EQ(english().sizeToString(out, bytes, VX_TEXT_SIZE_FIXED_WIDTH), fixed);
    }

    const std::tuple<VXUINT64, VXUINT64, VXCSTR> ratios[] = {
        {0, 0, L" 0.0%"}, {5, 6, L" 0.0%"}, {5, 5, L" 0.0%"}, {5, 0, L"100.0%"}, {1ULL << 63, 1ULL << 61, L"75.0%"}};
    for (const auto& [normal, compressed, text] : ratios)
        EXPECT_EQ(english().ratioToString(out, normal, compressed), text);
}

TEST(TextFormat, Attributes)
{
    const std::tuple<VXUINT32, VXUINT16, VXCSTR> cases[] = {
        {0100644U << 16, VX_TEXT_ATTR_UNIX, L"-rw-r--r--"},
        {041777U << 16, VX_TEXT_ATTR_UNIX, L"drwxrwxrwt"},
        {0106741U << 16 | 0x800, VX_TEXT_ATTR_UNIX, L"hrwsr-S--x"},
        {0120755U << 16, VX_TEXT_ATTR_UNIX | VX_TEXT_ATTR_COLUMNS, L"0755"},
        {0106741U << 16, VX_TEXT_ATTR_UNIX | VX_TEXT_ATTR_COLUMNS, L"6741"},
        {0100644U << 16 | 0x8821, 0, L"(0644) RAC?"},
        {0100644U << 16 | 0x8821, VX_TEXT_ATTR_DOS, L"RA"},
        {0x0033, VX_TEXT_ATTR_DOS | VX_TEXT_ATTR_COLUMNS, L"-ahrD"},
        {0x681C, VX_TEXT_ATTR_WINDOWS | VX_TEXT_ATTR_COLUMNS, L"s--wV-c-e--i"},
    };
    VXString out;
    for (const auto& [attributes, style, text] : cases)
        EXPECT_EQ(VXStringFormat::attributeToString(out, attributes, style), text);
}

// A listing builds each line in one text, so every piece has to land behind what is already there.
TEST(TextFormat, AppendsBehindTheTextSoFar)
{
    const VXStringFormat french({.thousandsSeparator = ".", .decimalPoint = ","});
    VXString expected;
    const std::pair<std::function<void(std::wstring&)>, VXString> cases[] = {
        {[&](std::wstring& out) { french.appendSize(out, 12'345'678, 0); },
         french.sizeToString(expected, 12'345'678, 0)},
        {[&](std::wstring& out) { french.appendSize(out, 512, VX_TEXT_SIZE_FIXED_WIDTH); }, L"    512B"},
        {[&](std::wstring& out) { french.appendRatio(out, 1000, 950); }, L" 5,0%"},
        {[&](std::wstring& out) { french.appendRatio(out, 1000, 0); }, L"100,0%"},
        {[](std::wstring& out) { VXStringFormat::appendHexDigits(out, 0xBEEF, 8, false); }, L"0000beef"},
        {[](std::wstring& out) { VXStringFormat::appendAttributes(out, 0100640U << 16, VX_TEXT_ATTR_UNIX); },
         L"-rw-r-----"},
        {[](std::wstring& out) {
             VXStringFormat::appendAttributes(out, 0100640U << 16, VX_TEXT_ATTR_UNIX | VX_TEXT_ATTR_COLUMNS);
         },
         L"0640"},
    };
    for (const auto& [append, text] : cases) {
        std::wstring out = L"row: ";
        append(out);
        EXPECT_EQ(out, L"row: " + std::wstring(text.view()));
    }
}
