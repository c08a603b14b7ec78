/*
 * Builds the console lines that name a file at work: a label, then the shown name padded to a
 * column. Compression adds its method's verb after the name, while extraction uses the verb, or
 * "Testing", as the label. The ratio is worked out in integers through the same share calculation
 * that serves the running percentage.
 */
#include "BREVIKC/console/progress/FileLines.h"

#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"

#include <algorithm>
#include <map>

namespace {

constexpr VXUINT32 kNameWidth = 13;

struct MethodVerbs {
    VX_COMPRESS_METHOD method;
    VXCSTR compress;
    VXCSTR extract;
};

constexpr MethodVerbs kVerbs[] = {
    {VX_COMPRESS_METHOD_STORE, L"Storing", L"Unstoring"},
    {VX_COMPRESS_METHOD_SHRINK, L"Compressing", L"Unshrinking"},
    {VX_COMPRESS_METHOD_REDUCE1, L"Compressing", L"Unreducing"},
    {VX_COMPRESS_METHOD_REDUCE2, L"Compressing", L"Unreducing"},
    {VX_COMPRESS_METHOD_REDUCE3, L"Compressing", L"Unreducing"},
    {VX_COMPRESS_METHOD_REDUCE4, L"Compressing", L"Unreducing"},
    {VX_COMPRESS_METHOD_IMPLODE, L"Imploding", L"Exploding"},
    {VX_COMPRESS_METHOD_DEFLATE, L"Deflating", L"Inflating"},
    {VX_COMPRESS_METHOD_DEFLATE64, L"Deflating", L"Inflating"},
    {VX_COMPRESS_METHOD_BXL_IMPLODE, L"BXL Imploding", L"BXL Exploding"},
    {VX_COMPRESS_METHOD_BZIP2, L"BZIP2ing", L"BZIP2ing"},
    {VX_COMPRESS_METHOD_LZMA, L"LZMAing", L"LZMAing"},
    {VX_COMPRESS_METHOD_PPMD, L"PPMding", L"PPMding"},
};

MethodVerbs verbsOf(VX_COMPRESS_METHOD method)
{
    const auto* row = std::ranges::find(kVerbs, method, &MethodVerbs::method);
    // A method without a row gets a general verb, so the lookup has an answer for any value.
    return row != std::end(kVerbs) ? *row : MethodVerbs{method, L"Compressing", L"Extracting"};
}

void printName(VXCSTR label, VXCSTR name)
{
    const VXString shown = vxShownText(vxView(name));
    printFormat(L"%1!s!: %2!s!", label, shown);
    const VXUINT32 length = shown.length();
    // A name of 9 characters gets 4 spaces; one of 13 or more still gets one, which keeps the next
    // text apart from it.
    printSpace(length < kNameWidth ? kNameWidth - length : 1);
}

/// The verb of an extraction, right-aligned; formatted once for each method, as every file's line begins with it.
const VXString& extractingLabel(VX_COMPRESS_METHOD method)
{
    static std::map<VX_COMPRESS_METHOD, VXString> labels;
    // Map nodes stay in place as others are added, so a reference returned earlier remains valid.
    const auto [label, isNew] = labels.try_emplace(method);
    if (isNew)
        label->second = vxTextFormatted(nullptr, L"%1!13s!", verbsOf(method).extract);
    return label->second;
}

void printCompressingFile(VXCSTR label, VXCSTR name, VX_COMPRESS_METHOD method)
{
    if (!isDisplayed(DISPLAY_DETAIL))
        return;
    printName(label, name);
    printFormat(L"%1!-13s!", verbsOf(method).compress);
}

} // namespace

void printAddingFile(VXCSTR name, VX_COMPRESS_METHOD method)
{
    printCompressingFile(L"  Adding File", name, method);
}

void printUpdatingFile(VXCSTR name, VX_COMPRESS_METHOD method)
{
    printCompressingFile(L"Updating File", name, method);
}

void printCopyingFile(VXCSTR name)
{
    printName(L" Copying File", name);
}

void printExtractingFile(VXCSTR name, VX_COMPRESS_METHOD method, bool isFolder)
{
    if (!isDisplayed(DISPLAY_DETAIL))
        return;
    VXString shown = name;
    if (isFolder && !shown.endsWith(L'/'))
        shown += L'/';
    const bool testing = g_pOptions->command == CMD_TEST;
    printName(testing ? L"Testing" : extractingLabel(method).c_str(), shown);
}

void printCompressRatio(VXUINT64 compressedSize, VXUINT64 size)
{
    if (!isDisplayed(DISPLAY_DETAIL))
        return;
    constexpr VXUINT64 kPerMille = 1000;
    // An empty or grown result counts as 0.0% saved. The test also meets the conditions of
    // shareOf: size is then at least 1 and no less than compressedSize.
    const bool shrank = compressedSize != 0 && compressedSize <= size;
    // For 250 of 1000 bytes the share is 250, so 750 is shown as 75.0%. The share rounds down, so
    // the saving rounds up: 1 of 3 gives 333, shown as 66.7%.
    const VXUINT64 saved = shrank ? kPerMille - shareOf(compressedSize, size, kPerMille) : 0;
    printFormat(L"(%1!2lu!.%2!lu!%%)", saved / 10, saved % 10);
}

VXUINT64 shareOf(VXUINT64 part, VXUINT64 whole, VXUINT64 scale)
{
    constexpr VXUINT64 kLargestPart = VXUINT32_MAX / 100;
    // Halving both keeps the ratio nearly unchanged and the product small: 50000000 of 100000000
    // becomes 25000000 of 50000000. The whole stays no less than the part, so it cannot reach 0.
    while (part > kLargestPart) {
        part /= 2;
        whole /= 2;
    }
    return part * scale / whole;
}
