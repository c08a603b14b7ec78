#include "formats/readonly/Utf16.h"

namespace {

constexpr VXCHAR kFirstHigh = 0xD800;
constexpr VXCHAR kFirstLow = 0xDC00;
constexpr VXCHAR kSurrogatesOfAKind = 0x400;
constexpr VXCHAR kFirstSupplementary = 0x10000;

bool isSurrogate(VXCHAR unit, VXCHAR first)
{
    return unit >= first && unit < first + kSurrogatesOfAKind;
}

} // namespace

VXString vxFromUtf16(std::wstring_view units)
{
    std::wstring text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const VXCHAR unit = units[i];
        if (isSurrogate(unit, kFirstHigh) && i + 1 < units.size() && isSurrogate(units[i + 1], kFirstLow))
            text += static_cast<wchar_t>(kFirstSupplementary + (unit - kFirstHigh) * kSurrogatesOfAKind +
                                         (units[++i] - kFirstLow));
        else
            text += isSurrogate(unit, kFirstHigh) || isSurrogate(unit, kFirstLow) ? L'?' : unit;
    }
    return VXString(text);
}

void vxAppendAsUtf16(VXString& units, std::wstring_view text)
{
    for (const VXCHAR character : text) {
        if (character < kFirstSupplementary) {
            units += character;
        } else {
            units += static_cast<VXCHAR>(kFirstHigh + (character - kFirstSupplementary) / kSurrogatesOfAKind);
            units += static_cast<VXCHAR>(kFirstLow + (character - kFirstSupplementary) % kSurrogatesOfAKind);
        }
    }
}
