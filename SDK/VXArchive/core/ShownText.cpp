/*
 * Turns control characters in text into visible escapes, so that printing the text cannot steer
 * the terminal. One test, needsEscape, decides for a single character; the public functions first
 * scan the whole text with it and rewrite only when something matched, so ordinary text is not
 * rebuilt.
 */
#include "core/ShownText.h"

#include <algorithm>

namespace {

constexpr wchar_t kLastC0 = 0x1F;
constexpr wchar_t kDelete = 0x7F;
constexpr wchar_t kFirstC1 = 0x80;
constexpr wchar_t kLastC1 = 0x9F;
constexpr VXCSTR kHexDigits = L"0123456789abcdef";
constexpr unsigned kBitsInDigit = 4;
constexpr wchar_t kDigitMask = 0xF;

bool isLineEnd(wchar_t character)
{
    return character == L'\n' || character == L'\r' || character == L'\t';
}

bool needsEscape(wchar_t character, bool keepLineEnds)
{
    return vxIsControlCharacter(character) && !(keepLineEnds && isLineEnd(character));
}

void appendEscaped(std::wstring& out, std::wstring_view text, bool keepLineEnds)
{
    for (const wchar_t character : text) {
        if (!needsEscape(character, keepLineEnds)) {
            out += character;
            continue;
        }
        out += L"\\x";
        // Two digits are enough because no escaped code exceeds 0x9F: for 0x1B the high half gives
        // '1' and the low half 'b', hence \x1b.
        out += kHexDigits[(character >> kBitsInDigit) & kDigitMask];
        out += kHexDigits[character & kDigitMask];
    }
}

bool needsEscapes(std::wstring_view text, bool keepLineEnds)
{
    return std::ranges::any_of(text,
                               [keepLineEnds](wchar_t character) { return needsEscape(character, keepLineEnds); });
}

} // namespace

bool vxIsControlCharacter(wchar_t character)
{
    // wchar_t can be signed, so a negative value must be kept from passing as a C0 control.
    return (character >= 0 && character <= kLastC0) || character == kDelete ||
           (character >= kFirstC1 && character <= kLastC1);
}

bool vxNeedsEscapes(std::wstring_view text)
{
    return needsEscapes(text, false);
}

VXString vxShownText(std::wstring_view text, bool keepLineEnds)
{
    if (!needsEscapes(text, keepLineEnds))
        return VXString(text);
    std::wstring shown;
    appendEscaped(shown, text, keepLineEnds);
    return VXString(shown);
}

void vxAppendShownText(std::wstring& out, std::wstring_view text)
{
    if (needsEscapes(text, false))
        appendEscaped(out, text, false);
    else
        out += text;
}
