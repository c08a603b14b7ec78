#include "core/PackedText.h"
#include "support/Testing.h"

namespace {

TEST(PackedText, GivesBackEveryTextAsItWasStored)
{
    // ASCII is packed; one character beyond it keeps the whole text wide, whatever its value.
    const VXCSTR cases[] = {L"/tmp/a/b.txt", L"\x7F",      L"\x80", L"caf\xE9/na\xEFve", L"\x4E2D\x6587/\x1F600.txt",
                            L"a\xDC80z",     L"\x7FFFFFFF"};
    for (const VXCSTR text : cases) {
        const VXString back = PackedText(text).text();
        EXPECT_EQ(back.view(), std::wstring_view(text));
        EXPECT_EQ(back.length(), std::wcslen(text));
    }
}

TEST(PackedText, AnEmptyTextIsUnsetAsAVXStringMakesIt)
{
    EXPECT_EQ(PackedText(L"").text().str(), nullptr);
    EXPECT_EQ(PackedText(nullptr).text().str(), nullptr);
    EXPECT_EQ(PackedText().text().str(), nullptr);
}

} // namespace
