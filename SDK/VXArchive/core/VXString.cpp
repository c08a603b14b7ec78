#include <Arcavel/VXException.h>
#include <Arcavel/VXLocale.h>
#include <Arcavel/VXString.h>

#include "strings/SafeStrings.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <functional>

namespace {

VXUINT32 checkedLength(std::size_t length)
{
    VX_RAISE_IF(length >= VX_NPOS, VX_E_OUT_OF_MEMORY);
    return static_cast<VXUINT32>(length);
}

VXUINT32 toIndex(std::size_t position)
{
    return position == std::wstring_view::npos ? VX_NPOS : static_cast<VXUINT32>(position);
}

/// The order of two texts of which at least one is null.
int compareNull(VXCSTR a, VXCSTR b)
{
    return int{a != nullptr} - int{b != nullptr};
}

} // namespace

VXString::VXString(const char* text, VXUINT32 length, VXUINT32 codePage)
{
    append(text, length, codePage);
}

VXString::VXString(std::string_view text, VXUINT32 codePage)
    : VXString(text.data(), checkedLength(text.size()), codePage)
{}

VXString& VXString::operator=(const VXString& other)
{
    inheritSecrecy(other);
    return *this = other.str();
}

VXString& VXString::operator=(VXCSTR text)
{
    if (owns(text)) {
        std::wmemmove(data(), text, length(text) + 1);
        return *this;
    }
    if (isSecret())
        vxCleanseMemory(m_buffer.base(), m_buffer.size());
    truncate(0);
    return append(text);
}

VXString& VXString::operator+=(const VXString& other)
{
    inheritSecrecy(other);
    return append(other.str());
}

VXString& VXString::operator+=(std::wstring_view text)
{
    return append(text.data(), checkedLength(text.size()));
}

VXString& VXString::append(VXCSTR text, VXUINT32 length)
{
    if (length == VX_NPOS)
        length = VXString::length(text);
    if (!text || length == 0)
        return *this;

    // Growing moves the block, and with it any text that comes from this string.
    const bool own = owns(text);
    const std::ptrdiff_t ownOffset = own ? text - str() : 0;
    const VXUINT32 oldLength = this->length();
    reallocate(VXUINT64{oldLength} + length);
    std::wmemmove(data() + oldLength, own ? str() + ownOffset : text, length);
    data()[oldLength + length] = 0;
    return *this;
}

VXString& VXString::append(const char* text, VXUINT32 length, VXUINT32 codePage)
{
    if (isEmpty()) {
        vxCode2Unicode(m_buffer, text, length, codePage);
        return *this;
    }
    VXString converted;
    converted.inheritSecrecy(*this);
    return *this += converted.append(text, length, codePage);
}

VXString& VXString::insert(VXUINT32 index, VXCSTR text, VXUINT32 length)
{
    if (length == VX_NPOS)
        length = VXString::length(text);
    if (!text || length == 0)
        return *this;
    const VXUINT32 oldLength = this->length();
    VX_RAISE_IF(index > oldLength, VX_E_INVALID_PARAMETER, "len < index");
    append(text, length);
    std::rotate(data() + index, data() + oldLength, data() + oldLength + length);
    return *this;
}

void VXString::reallocate(VXUINT64 characters)
{
    const bool wasUnset = !m_buffer;
    if (wasUnset || characters > capacity())
        m_buffer.resize((std::min<VXUINT64>(characters, VX_NPOS) + 1) * sizeof(VXCHAR));
    if (wasUnset)
        truncate(0);
}

void VXString::truncate(VXUINT32 length) noexcept
{
    if (!m_buffer.isEmpty() && length <= capacity())
        data()[length] = 0;
}

VXBOOL VXString::startsWith(VXCSTR text, VXUINT32 count) const noexcept
{
    if (!str() || !text)
        return false;
    if (count == VX_NPOS)
        count = length(text);
    return wcsnlen(str(), count) == count && compareTo(text, count) == 0;
}

VXBOOL VXString::endsWith(VXCSTR text, VXUINT32 count) const noexcept
{
    return str() && text && (count == VX_NPOS || count == length(text)) && view().ends_with(text);
}

VXString& VXString::mid(VXString& out, VXUINT32 index, VXUINT32 count) const
{
    VX_RAISE_IF(isEmpty(), VX_E_NOT_INITIALIZED);
    VX_RAISE_IF(index > length(), VX_E_INVALID_PARAMETER, "index > ln");
    out.inheritSecrecy(*this);
    return out += view().substr(index, count);
}

VXString VXString::substring(VXUINT32 start, VXUINT32 count) const
{
    VXString part;
    mid(part, start, count);
    return part;
}

VXString& VXString::findAndReplace(VXCSTR find, VXCSTR replace)
{
    const std::wstring_view pattern = vxView(find);
    if (pattern.empty() || indexOf(find) == VX_NPOS)
        return *this;

    VXString result;
    result.inheritSecrecy(*this);
    result.reallocate(length());
    std::wstring_view rest = view();
    for (std::size_t at; (at = rest.find(pattern)) != rest.npos; rest.remove_prefix(at + pattern.size())) {
        result += rest.substr(0, at);
        result += replace;
    }
    result += rest;
    return *this = std::move(result);
}

VXString& VXString::findAndReplace(VXCHAR find, VXCHAR replace) noexcept
{
    std::replace(data(), data() + length(), find, replace);
    return *this;
}

VXString& VXString::trim() noexcept
{
    if (isEmpty())
        return *this;
    std::wstring_view kept = view();
    while (!kept.empty() && std::iswspace(kept.front()))
        kept.remove_prefix(1);
    while (!kept.empty() && std::iswspace(kept.back()))
        kept.remove_suffix(1);
    std::wmemmove(data(), kept.data(), kept.size());
    data()[kept.size()] = 0;
    return *this;
}

VXString& VXString::toLower() noexcept
{
    if (!isEmpty())
        wcslwr(data());
    return *this;
}

VXString& VXString::toUpper() noexcept
{
    if (!isEmpty())
        wcsupr(data());
    return *this;
}

const char* VXString::convertToMultiByte(VXBuffer& out, VXUINT32* length, VXUINT32 codePage) const
{
    if (isSecret())
        out.markSecret();
    return vxUnicode2Code(out, str(), VX_NPOS, length, codePage);
}

VXUINT32 VXString::length(VXCSTR text) noexcept
{
    return text ? static_cast<VXUINT32>(std::wcslen(text)) : 0;
}

int VXString::compare(VXCSTR a, VXCSTR b, VXUINT32 count) noexcept
{
    if (!a || !b)
        return compareNull(a, b);
    return count == VX_NPOS ? std::wcscmp(a, b) : std::wcsncmp(a, b, count);
}

int VXString::compareIgnoreCase(VXCSTR a, VXCSTR b, VXUINT32 count) noexcept
{
    return a && b ? wcsnicmp(a, b, count) : compareNull(a, b);
}

int VXString::compareCollate(VXCSTR a, VXCSTR b) noexcept
{
    return a && b ? std::wcscoll(a, b) : compareNull(a, b);
}

VXUINT32 VXString::indexOf(VXCSTR text, VXCHAR character, VXUINT32 start) noexcept
{
    if (!text || wcsnlen(text, start) < start)
        return VX_NPOS;
    const VXCSTR found = std::wcschr(text + start, character);
    return found ? static_cast<VXUINT32>(found - text) : VX_NPOS;
}

VXUINT32 VXString::indexOf(VXCSTR text, VXCSTR pattern, VXUINT32 start) noexcept
{
    return text && pattern ? toIndex(vxView(text).find(pattern, start)) : VX_NPOS;
}

VXUINT32 VXString::lastIndexOf(VXCSTR text, VXCHAR character, VXUINT32 start, VXUINT32 end) noexcept
{
    if (!text)
        return VX_NPOS;
    const std::wstring_view searched = vxView(text).substr(0, end);
    if (searched.size() == start && character == 0)
        return start;
    const VXUINT32 index = toIndex(searched.rfind(character));
    return index >= start ? index : VX_NPOS;
}

VXUINT32 VXString::tokenIndex(VXCSTR text, VXCSTR set, VXUINT32 start) noexcept
{
    return toIndex(vxView(text).find_first_of(vxView(set), start));
}

VXUINT32 VXString::lastTokenIndex(VXCSTR text, VXCSTR set, VXUINT32 start, VXUINT32 end) noexcept
{
    const VXUINT32 index = toIndex(vxView(text).substr(0, end).find_last_of(vxView(set)));
    return index >= start ? index : VX_NPOS;
}

VXBOOL VXString::owns(VXCSTR text) const noexcept
{
    const std::less<const void*> before;
    return !before(text, m_buffer.begin()) && before(text, m_buffer.end());
}

void VXString::inheritSecrecy(const VXString& source) noexcept
{
    if (source.isSecret())
        markSecret();
}

std::string vxNarrow(VXCSTR text, VXUINT32 codePage)
{
    VXBuffer buffer;
    VXUINT32 length = 0;
    const char* narrow = vxUnicode2Code(buffer, text, VX_NPOS, &length, codePage);
    return narrow ? std::string(narrow, length) : std::string();
}
