/*
 * Holds the escaping of control characters for display to one table of texts, run through
 * vxShownText, vxNeedsEscapes and vxAppendShownText so that the three must agree. A second test
 * covers the form that leaves line ends alone.
 */
#include "core/ShownText.h"

#include "support/Testing.h"

#include <string>

TEST(ShownText, EscapesEachControlCharacterAndNothingElse)
{
    struct Case {
        std::wstring text;
        std::wstring shown;
    };
    // Backslashes are not doubled, so a text that already reads \x1b stays as it is. 0x7f to 0x9f
    // are escaped like those below 0x20; 0xa0 is not.
    const Case cases[] = {
        {L"", L""},
        {L"plain name.txt", L"plain name.txt"},
        {L"sub/dir \u00fcn\u00ef \u65e5\u672c \U0001F600.txt", L"sub/dir \u00fcn\u00ef \u65e5\u672c \U0001F600.txt"},
        {L"back\\slash \\x1b", L"back\\slash \\x1b"},
        {L"esc\x1b[2J", L"esc\\x1b[2J"},
        {L"cr\rlf\ntab\t", L"cr\\x0dlf\\x0atab\\x09"},
        {std::wstring(L"nul\0end", 7), L"nul\\x00end"},
        {L"\x1f\x20\x7e\x7f", L"\\x1f ~\\x7f"},
        {L"c1\u0080\u009b\u009f\u00a0", L"c1\\x80\\x9b\\x9f\u00a0"},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(vxShownText(entry.text).view(), entry.shown) << vxNarrow(entry.shown.c_str());
        EXPECT_EQ(vxNeedsEscapes(entry.text), entry.text != entry.shown);
        std::wstring appended = L"row ";
        vxAppendShownText(appended, entry.text);
        EXPECT_EQ(appended, L"row " + entry.shown);
    }
}

TEST(ShownText, KeepsTheLineEndsOfAText)
{
    // With true, CR, LF and tab stay, but ESC is still escaped.
    EXPECT_EQ(vxShownText(L"line one\r\n\tline two\x1b[0m\n", true).view(), L"line one\r\n\tline two\\x1b[0m\n");
}
