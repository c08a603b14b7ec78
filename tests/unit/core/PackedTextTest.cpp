#include "core/PackedText.h"
#include "support/Testing.h"

namespace {

TEST(PackedText, GivesBackEveryTextAsItWasStored)
{
    // ASCII is packed; one character beyond it keeps the whole text wide, whatever its value.
    // Short ASCII texts are held in the object, longer ones beside it.
    const VXCSTR cases[] = {
        L"/tmp/a/b.txt", L"\x7F",       L"\x80",        L"caf\xE9/na\xEFve", L"\x4E2D\x6587/\x1F600.txt",
        L"a\xDC80z",     L"\x7FFFFFFF", L"elevenchars", L"twelve chars"};
    for (const VXCSTR text : cases) {
        const VXString back = PackedText(text).text();
        EXPECT_EQ(back.view(), std::wstring_view(text));
        EXPECT_EQ(back.length(), std::wcslen(text));
    }
}

TEST(PackedText, AppendsToWhatIsThere)
{
    VXString path(L"/tmp/\xE9/");
    PackedText(L"f000001.h").appendTo(path);
    PackedText(L"").appendTo(path);
    EXPECT_EQ(path.view(), L"/tmp/\xE9/f000001.h");
    VXString unset;
    PackedText().appendTo(unset);
    EXPECT_EQ(unset.str(), nullptr);
}

TEST(PackedText, AnEmptyTextIsUnsetAsAVXStringMakesIt)
{
    EXPECT_EQ(PackedText(L"").text().str(), nullptr);
    EXPECT_EQ(PackedText(nullptr).text().str(), nullptr);
    EXPECT_EQ(PackedText().text().str(), nullptr);
}

} // namespace
