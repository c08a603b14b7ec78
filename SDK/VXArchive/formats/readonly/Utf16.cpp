/*
 * Converts between text with one UTF-16 unit per wide character and text with one whole character
 * in each.
 */
#include "formats/readonly/Utf16.h"

#include "core/Unicode.h"

VXString vxFromUtf16(std::wstring_view units)
{
    std::wstring text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto unit = static_cast<char32_t>(units[i]);
        // The units D83D DE00 become the single character U+1F600, and the second is skipped by
        // the increment below. A high surrogate at the very end has no partner and becomes "?".
        if (unicode::isHighSurrogate(unit) && i + 1 < units.size() &&
            unicode::isLowSurrogate(static_cast<char32_t>(units[i + 1])))
            text += static_cast<wchar_t>(unicode::joinSurrogates(unit, static_cast<char32_t>(units[++i])));
        else
            text += unicode::isHighSurrogate(unit) || unicode::isLowSurrogate(unit) ? L'?' : units[i];
    }
    return VXString(text);
}

void vxAppendAsUtf16(VXString& units, std::wstring_view text)
{
    for (const VXCHAR character : text) {
        // Characters up to U+FFFF fit in one unit and go over unchanged.
        if (character < static_cast<VXCHAR>(unicode::kFirstSupplementary)) {
            units += character;
        } else {
            const auto [high, low] = unicode::splitIntoSurrogates(static_cast<char32_t>(character));
            units += static_cast<VXCHAR>(high);
            units += static_cast<VXCHAR>(low);
        }
    }
}
