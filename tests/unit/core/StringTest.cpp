/*
 * Checks the text helpers at their edges: VXString with unset, empty and self-overlapping text,
 * the bounded narrow copies, number formatting, and the coding of a list of texts into one
 * delimited text.
 */
#include "strings/MultiString.h"
#include "strings/NumberText.h"
#include "strings/SafeStrings.h"
#include "support/Testing.h"

using namespace std::string_literals;

TEST(String, TellsUnsetFromEmpty)
{
    // Assigning an empty literal leaves the string unset: it has no block, and it sorts before an
    // empty text.
    VXString text = L"";
    EXPECT_EQ(text.str(), nullptr);
    EXPECT_LT(text.compareTo(L""), 0);
    EXPECT_RAISES(VX_E_NOT_INITIALIZED, text.substring(0));

    text = L"abc";
    // Truncating beyond the end changes nothing, and a count that is too large is cut to what is
    // left. A start beyond the end, 4 in a text of 3, raises.
    text.truncate(10);
    EXPECT_EQ(text.substring(1, 5), L"bc");
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, text.substring(4));
    text.truncate(0);
    EXPECT_EQ(text, L"");
}

TEST(String, AcceptsTextFromItsOwnBlock)
{
    VXString text = L"abc";
    // The source lies in the block that may move as it grows. "abcabc" gets its own tail "bc" put
    // in at 1, which makes "abcbcabc".
    text += text;
    text.insert(1, text.str() + 4);
    EXPECT_EQ(text, L"abcbcabc");
    text = text.str() + 5;
    EXPECT_EQ(text, L"abc");
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, text.insert(4, L"x"));
    // At four bytes a character this is 2^32 bytes, one more than a 32-bit size can hold.
    EXPECT_RAISES(VX_E_OUT_OF_MEMORY, text.reallocate(1U << 30));
}

TEST(String, ReplacesWithoutSearchingTheReplacement)
{
    // The search goes on behind each replacement, so "a" to "aa" ends. Matches are taken from the
    // left: "aaa" with "aa" to "b" gives "ba". A null replacement deletes, and an empty search
    // text finds nothing.
    const struct {
        VXCSTR text, find, replace, expected;
    } cases[] = {
        {L"aaa", L"a", L"aa", L"aaaaaa"}, {L"aaa", L"aa", L"b", L"ba"}, {L"a-b-", L"-", nullptr, L"ab"},
        {L"--", L"-", L"", L""},          {L"abc", L"", L"x", L"abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VXString(c.text).findAndReplace(c.find, c.replace), c.expected);
}

TEST(String, SearchesWithinItsBounds)
{
    const VXString path = L"a/b/c.gz";
    EXPECT_EQ(path.indexOf(L'/', 2), 3U);
    // The terminator can be found too, at the length of the text.
    EXPECT_EQ(path.indexOf(L'\0'), 8U);
    EXPECT_EQ(path.indexOf(L'/', 9), VX_NPOS);
    // The third argument of the static form, and the second here, is the lowest index looked at,
    // not where a backward search begins. The upper bound, where given, is excluded.
    EXPECT_EQ(path.lastIndexOf(L'/', 4), VX_NPOS);
    EXPECT_EQ(VXString::lastIndexOf(path, L'/', 0, 3), 1U);
    EXPECT_EQ(VXString::tokenIndex(path, L"./", 4), 5U);
    EXPECT_EQ(VXString::lastTokenIndex(path, L"./", 2, 5), 3U);
    EXPECT_TRUE(path.startsWith(L"ax", 1));
    EXPECT_FALSE(path.startsWith(L"a/b/c.gz.old"));
    // The count shortens the suffix from its end: ".g" is compared with the final "gz".
    EXPECT_FALSE(path.endsWith(L".gz", 2));
    EXPECT_EQ(VXString(L"\t é x\n").trim().toUpper(), L"É X");
    EXPECT_EQ(VXString::compareIgnoreCase(L"Éa", L"éA"), 0);
    EXPECT_EQ(VXString::compareIgnoreCase(L"a", L"AB"), -1);
}

TEST(SafeStrings, NeverOverrunTheTarget)
{
    // In a target of 4, VX_NPOS means to cut the text to fit, while an explicit count that does
    // not fit fails and empties the target. A target that is already full, "xyz", is left as it
    // was.
    const struct {
        decltype(&vxstrncpy_s) function;
        const char* before;
        VXUINT32 count;
        int result;
        const char* after;
    } cases[] = {
        {vxstrncpy_s, "x", VX_NPOS, 0, "abc"}, {vxstrncpy_s, "x", 2, 0, "ab"},
        {vxstrncpy_s, "x", 4, ERANGE, ""},     {vxstrncat_s, "x", VX_NPOS, 0, "xab"},
        {vxstrncat_s, "x", 3, ERANGE, ""},     {vxstrncat_s, "xyz", 1, ERANGE, "xyz"},
    };
    for (const auto& c : cases) {
        char target[4];
        ASSERT_EQ(vxstrcpy_s(target, sizeof target, c.before), 0);
        EXPECT_EQ(c.function(target, sizeof target, "abcdef", c.count), c.result);
        EXPECT_STREQ(target, c.after);
    }
}

TEST(NumberText, SignsOnlyDecimalNumbers)
{
    EXPECT_EQ(vx_i64tow(-42), L"-42");
    // Other bases show the 64 bits as they are, without a sign.
    EXPECT_EQ(vx_i64tow(-1, 16), L"ffffffffffffffff");
    EXPECT_EQ(vx_ui64tow(VXUINT64_MAX, 2).length(), 64U);
}

TEST(MultiString, DoublesTheDelimiterInsideAText)
{
    const std::wstring multi = L"a\0b;c\0\0"s;
    // A call without a target returns the size needed, terminator included, and the second call
    // fills it. The list "a", "b;c" becomes "a;b;;c".
    std::wstring delimited(vxMultiStringEncode(nullptr, multi.data(), L';'), L'?');
    vxMultiStringEncode(delimited.data(), multi.data(), L';');
    EXPECT_EQ(delimited, L"a;b;;c\0"s);

    std::wstring decoded(vxMultiStringDecode(nullptr, delimited.data(), L';'), L'?');
    vxMultiStringDecode(decoded.data(), delimited.data(), L';');
    EXPECT_EQ(decoded, multi);
}
