/*
 * Checks the helpers that turn stored text into numbers, dates, keyword codes and UTF-8, and back
 * again. Much of it concerns odd input: what is still accepted, and that a refused text leaves the
 * caller's variable as it was.
 */
#include "support/Testing.h"

#include <Arcavel/VXDate.h>
#include <Arcavel/VXXMLValue.h>

namespace {

TEST(XMLValue, ReadsNumbersAsStoredFilesExpect)
{
    // Stands both for the value before the call and, in the table, for "must be refused".
    constexpr VXUINT32 kUntouched = 777;
    // A leading 0 means octal, so "017" is 1 * 8 + 7 = 15. Letters count as digits even in base
    // ten: "ff" is 15 * 10 + 15 = 165. Too large a number keeps its low 32 bits.
    const std::pair<const char*, VXUINT32> cases[] = {
        {"17", 17},       {" \t017", 15},      {"0x1F", 31},  {"x1f", 31},           {"0x", 0},
        {"ff", 165},      {"09", 9},           {"12 34", 12}, {"0x100000001", 1},    {"-1", kUntouched},
        {"", kUntouched}, {"yes", kUntouched}, {"0X10", 0},   {nullptr, kUntouched},
    };
    for (const auto& [text, expected] : cases) {
        VXUINT32 value = kUntouched;
        EXPECT_EQ(vxReadUINT32(text, value), expected != kUntouched) << text;
        EXPECT_EQ(value, expected) << text;
    }
    EXPECT_EQ(vxWriteUINT64(0, 8), "00");
    EXPECT_EQ(vxWriteUINT64(VXUINT64_MAX, 16), "0xffffffffffffffff");
}

TEST(XMLValue, ReadsDatesWithinBounds)
{
    VXDate date;
    // Hour 24 carries into the next day, and 2001 has no 29 February, so the result is 1 March.
    ASSERT_TRUE(vxReadDate(" 2001-2-28\t24:05:6 and more", date));
    EXPECT_EQ(vxWriteDate(date), "2001-03-01 00:05:06");
    ASSERT_TRUE(vxReadDate("9999-12-31 23:59:59", date));

    for (const char* text : {"", "2001-13-01 0:0:0", "2001-01-01 0:0", "1899-01-01 0:0:0", "10000-01-01 0:0:0",
                             "2001-01-01 65536:0:0", "2001 -01-01 0:0:0"})
        EXPECT_FALSE(vxReadDate(text, date)) << text;
    // The refused texts above have not touched the date read before them.
    EXPECT_EQ(vxWriteDate(date), "9999-12-31 23:59:59");
}

TEST(XMLValue, LooksKeywordsUpInBothDirections)
{
    // With duplicates the first entry wins in either direction. Case is ignored, but a mere
    // beginning such as "ae" does not match.
    constexpr NAME_CODE kNames[] = {{"AES", 1}, {"AES", 2}, {"other", 1}};
    VXUINT32 code = 0;
    const char* name = nullptr;
    EXPECT_FALSE(vxFindCodeByName(kNames, "ae", &code));
    EXPECT_TRUE(vxFindCodeByName(kNames, "aes", &code));
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(vxFindNameByCode(kNames, 1, &name));
    EXPECT_STREQ(name, "AES");
}

TEST(XMLValue, AnEmptyTextDoesNotRepeatTheBuffersLastOne)
{
    // Both calls write to this one buffer, so the second has to replace the bytes of the first.
    VXBuffer buffer;
    EXPECT_STREQ(vxEncodeUTF8(buffer, L"é").chars(), "\xC3\xA9");
    EXPECT_STREQ(vxEncodeUTF8(buffer, L"").chars(), "");
}

} // namespace
