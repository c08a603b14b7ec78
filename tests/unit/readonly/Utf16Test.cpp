/*
 * Checks the conversion to UTF-16 units and back, both for whole characters and for surrogates
 * without a partner.
 */
#include "support/Testing.h"

#include "formats/readonly/Utf16.h"

namespace {

TEST(Utf16, PairsTheCharactersBeyondTheBasicPlaneAndMarksLoneSurrogates)
{
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give d83d and its lower ten,
    // 0x200, give de00.
    const struct {
        std::wstring text;
        std::wstring units;
    } pairs[] = {
        {L"a\uffff", L"a\uffff"},
        {L"\U00010000", {wchar_t{0xd800}, wchar_t{0xdc00}}},
        {L"\U0001F600z", {wchar_t{0xd83d}, wchar_t{0xde00}, L'z'}},
        {L"\U0010FFFF", {wchar_t{0xdbff}, wchar_t{0xdfff}}},
    };
    for (const auto& [text, units] : pairs) {
        VXString encoded;
        vxAppendAsUtf16(encoded, text);
        EXPECT_EQ(std::wstring(encoded.view()), units);
        EXPECT_EQ(std::wstring(vxFromUtf16(units).view()), text);
    }

    // Two surrogates in the wrong order count as two lone ones. d7ff and e000 lie just outside the
    // surrogate range and stay.
    const std::pair<std::wstring, std::wstring> lone[] = {
        {{wchar_t{0xd800}}, L"?"},
        {{wchar_t{0xdfff}, L'a'}, L"?a"},
        {{wchar_t{0xdc00}, wchar_t{0xd800}}, L"??"},
        {{wchar_t{0xd7ff}, wchar_t{0xe000}}, {wchar_t{0xd7ff}, wchar_t{0xe000}}},
    };
    for (const auto& [units, text] : lone)
        EXPECT_EQ(std::wstring(vxFromUtf16(units).view()), text);
}

} // namespace
