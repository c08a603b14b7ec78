/*
 * Derives the next name to try by raising a counter in the given one, or by adding a first
 * counter. Long names carry it in parentheses before the extension, short names at the end of a
 * base whose length is kept down. The public functions compute the whole new name as a string of
 * its own; those that take a buffer then pass it to storeName(), which writes it over the old
 * name.
 */
#include "fs/PathText.h"
#include "fs/ShortName.h"

#include <Arcavel/VXException.h>
#include <Arcavel/VXFileName.h>

#include <algorithm>

namespace {

constexpr auto npos = std::wstring_view::npos;
constexpr size_t kMaxShortCounterDigits = 5;

size_t countTrailingDigits(std::wstring_view text)
{
    // When the text is all digits the search gives npos, and npos + 1 wraps to 0, so the whole
    // length counts. "abc12" gives 5 - (2 + 1) = 2.
    return text.size() - (text.find_last_not_of(L"0123456789") + 1);
}

/// Adds one to a run of decimal digits, which grows when they are all nines.
std::wstring plusOne(std::wstring digits)
{
    // Carries from the right: "199" becomes "200", and "99" turns to "00" and then gets its 1 in
    // front.
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
        if (*digit != L'9') {
            ++*digit;
            return digits;
        }
        *digit = L'0';
    }
    return L'1' + digits;
}

/// Writes `tail` over the end of `base`, which grows only when it is the shorter one.
void overwriteEnd(std::wstring& base, std::wstring_view tail)
{
    base.replace(base.size() - std::min(base.size(), tail.size()), npos, tail);
}

void numberShortBase(std::wstring& base, VX_NAME_CONVERT conversion)
{
    const bool dos = conversion == VX_NAME_CONVERT_DOS;
    const size_t digitCount = std::min(countTrailingDigits(base), kMaxShortCounterDigits);
    const size_t counterStart = base.size() - digitCount;
    // Under DOS rules digits are a counter only after a tilde; otherwise they belong to the name,
    // and a first tail is added below.
    if (digitCount != 0 && (!dos || (counterStart != 0 && base[counterStart - 1] == L'~'))) {
        std::wstring counter = plusOne(base.substr(counterStart));
        // A sixth digit is dropped, so 99999 goes on to 00000 instead of growing.
        if (counter.size() > kMaxShortCounterDigits)
            counter.erase(0, 1);
        // A longer counter eats into the name: "README~9" becomes "READM~10".
        overwriteEnd(base, dos ? L'~' + counter : counter);
    } else if (dos) {
        // Cuts only as much as the tail needs to end within kShortBaseLength, or within the
        // present length if that is greater. A base with enough room is kept whole.
        base.resize(std::min(base.size(), std::max(base.size(), kShortBaseLength) - kFirstDosTail.size()));
        base += kFirstDosTail;
    } else if (conversion == VX_NAME_CONVERT_OS2) {
        if (base.size() == kShortBaseLength)
            base.pop_back();
        base += L'1';
    }
}

std::wstring nextShortName(std::wstring_view name, VX_NAME_CONVERT conversion)
{
    const size_t end = name.size() - (name.ends_with(L'/') ? 1 : 0);
    const size_t start = folderPartOf(name.substr(0, end)).size();
    const size_t dot = name.substr(0, end).rfind(L'.');
    // A dot in a folder's name, or one followed by too many characters, starts no extension and
    // stays outside or inside the base accordingly.
    const bool hasExtension = dot != npos && dot >= start && end - dot <= 1 + kShortExtensionLength;
    const size_t baseEnd = hasExtension ? dot : end;

    std::wstring base(name.substr(start, baseEnd - start));
    numberShortBase(base, conversion);
    return std::wstring(name.substr(0, start)).append(base).append(name.substr(baseEnd));
}

std::wstring nextLongName(std::wstring_view name)
{
    const size_t dot = name.rfind(L'.');
    const bool hasExtension = dot != npos && dot != 0 && dot >= folderPartOf(name).size();
    std::wstring_view base = hasExtension ? name.substr(0, dot) : name;
    const std::wstring_view extension = name.substr(base.size());

    std::wstring counter = L"1";
    if (base.ends_with(L')')) {
        const std::wstring_view unclosed = base.substr(0, base.size() - 1);
        const size_t counterStart = unclosed.size() - countTrailingDigits(unclosed);
        // Only digits between parentheses are a counter: "a(9).txt" becomes "a(10).txt", but
        // "a().txt" becomes "a()(1).txt".
        if (counterStart != unclosed.size() && unclosed.substr(0, counterStart).ends_with(L'(')) {
            counter = plusOne(std::wstring(unclosed.substr(counterStart)));
            // "(007)" is followed by "(8)". Some digit is not zero after plusOne(), so the counter
            // cannot become empty.
            counter.erase(0, counter.find_first_not_of(L'0'));
            base = base.substr(0, counterStart - 1);
        }
    }
    return std::wstring(base).append(L"(").append(counter).append(L")").append(extension);
}

std::wstring nextName(std::wstring_view name, VX_NAME_CONVERT conversion)
{
    return conversion == VX_NAME_CONVERT_NONE ? nextLongName(name) : nextShortName(name, conversion);
}

VXSTR storeName(VXSTR buffer, VXUINT32 capacity, const std::wstring& name)
{
    // `capacity` counts the terminator too: a name of 3 characters needs 4. Nothing has been
    // written yet when this raises.
    VX_RAISE_IF(!buffer || name.size() >= capacity, VX_E_INVALID_PARAMETER, "!name || length >= capacity");
    std::copy_n(name.c_str(), name.size() + 1, buffer);
    return buffer;
}

} // namespace

void vxFileNameIncrementName(VXString& name, VX_NAME_CONVERT conversion)
{
    name = VXString(nextName(vxView(name), conversion));
}

VXSTR vxFileNameIncrementName(VXSTR name, VXUINT32 capacity, VX_NAME_CONVERT conversion)
{
    return storeName(name, capacity, nextName(vxView(name), conversion));
}

VXSTR vxFileNameIncrementLongName(VXSTR name, VXUINT32 capacity)
{
    return storeName(name, capacity, nextLongName(vxView(name)));
}

VXSTR vxFileNameIncrementShortName(VXSTR name, VXUINT32 capacity, VX_NAME_CONVERT conversion)
{
    return storeName(name, capacity, nextShortName(vxView(name), conversion));
}
