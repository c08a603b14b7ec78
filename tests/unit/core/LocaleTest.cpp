/*
 * Checks conversion between wide and narrow text, with an explicit UTF-8 code page and with the
 * process's own encoding. Tests of another locale run this program a second time with that locale
 * in the environment; the first run only starts the second and returns.
 */
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXLocale.h>

namespace {

/// A process adopts its locale once, so a test of another one runs this program again. Returns true in that run.
bool runsInLocale(const std::string& name, const std::string& preparation = "true")
{
    if (std::getenv("VX_TEST_LOCALE"))
        return true;
    // The filter below puts "Locale." before this name, so the function serves only tests of that
    // suite.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The process id is filled in here because /proc/self would mean the shell. LOCPATH=. finds
    // the locales that the preparation built in the folder.
    TempFolder().run(preparation + " && LOCPATH=. VX_TEST_LOCALE=" + name + " /proc/" + std::to_string(getpid()) +
                     "/exe --gtest_filter=Locale." + test);
    return false;
}

} // namespace

TEST(Locale, ConvertsUtf8OfEveryLength)
{
    // The first and last characters of each UTF-8 length, apart from zero.
    const VXString wide = L"\x7F\x80\x7FF\x800\xFFFF\x10000\x10FFFF";
    const std::string narrow = fromHex("7f c280 dfbf e0a080 efbfbf f0908080 f48fbfbf");
    EXPECT_EQ(vxNarrow(wide, VX_CP_UTF8), narrow);
    EXPECT_EQ(VXString(narrow, VX_CP_UTF8), wide);
    // A lone surrogate and a value above 0x10FFFF have no encoding and give one mark each.
    EXPECT_EQ(vxNarrow(L"a\xD800\x110000"), "a??");
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxNarrow(wide, 2));
}

TEST(Locale, TurnsEachInvalidByteIntoAQuestionMark)
{
    const struct {
        const char* hex;
        VXCSTR expected;
    } cases[] = {
        {"c0af", L"??"},     {"e080af", L"???"}, {"eda080", L"???"}, {"f4908080", L"????"},
        {"61 e282", L"a??"}, {"c3 2f", L"?/"},   {"80 ff", L"??"},   {"61 00 62", L"a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VXString(fromHex(c.hex), VX_CP_UTF8), c.expected) << c.hex;
}

TEST(Locale, CConvertsAsUtf8)
{
    if (!runsInLocale("C"))
        return;
    EXPECT_FALSE(vxInitLocale());
    EXPECT_EQ(vxNarrow(L"é"), fromHex("c3a9"));
    EXPECT_EQ(VXString(fromHex("c3a9")), L"é");
}

TEST(Locale, Latin1LosesNothingInUtf8)
{
    if (!runsInLocale("latin1", "localedef -i en_US -f ISO-8859-1 ./latin1"))
        return;
    // Latin-1 has no euro sign, so it becomes 3f, a question mark; naming UTF-8 explicitly keeps
    // it.
    EXPECT_EQ(toHex(vxNarrow(L"é€")), "e93f");
    EXPECT_EQ(VXString(fromHex("e9")), L"é");
    EXPECT_EQ(toHex(vxNarrow(L"é€", VX_CP_UTF8)), "c3a9e282ac");
    EXPECT_EQ(VXString(fromHex("e282ac"), VX_CP_UTF8), L"€");
}
