#include "strings/SafeStrings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

int fail(int error)
{
    errno = error;
    return error;
}

template <class Char>
VXUINT32 boundedLength(const Char* text, VXUINT32 max)
{
    VXUINT32 length = 0;
    while (text && length < max && text[length] != 0)
        ++length;
    return length;
}

/// Copies to `target + start` and fills up with zeros; empties all of `target` when `count` does not fit.
template <class Char>
int copyAt(Char* target, VXUINT32 targetSize, VXUINT32 start, const Char* source, VXUINT32 count)
{
    const VXUINT32 room = targetSize - start;
    if (count == VX_NPOS)
        count = room - 1;
    if (count >= room) {
        target[0] = 0;
        return fail(ERANGE);
    }
    Char* end = std::copy_n(source, boundedLength(source, count), target + start);
    std::fill(end, target + start + count + 1, Char{});
    return 0;
}

template <class Char>
int boundedCopy(Char* target, VXUINT32 targetSize, const Char* source, VXUINT32 count)
{
    if (!target && targetSize == 0 && count == 0)
        return 0;
    if (!target || targetSize == 0)
        return fail(EINVAL);
    if (!source) {
        target[0] = 0;
        return fail(EINVAL);
    }
    return copyAt(target, targetSize, 0, source, count);
}

} // namespace

int vxstrncpy_s(char* target, VXUINT32 targetSize, const char* source, VXUINT32 count)
{
    return boundedCopy(target, targetSize, source, count);
}

int vxwcsncpy_s(VXSTR target, VXUINT32 targetSize, VXCSTR source, VXUINT32 count)
{
    return boundedCopy(target, targetSize, source, count);
}

int vxstrncat_s(char* target, VXUINT32 targetSize, const char* source, VXUINT32 count)
{
    if (!target)
        return targetSize == 0 && count == 0 ? 0 : fail(EINVAL);
    if (targetSize == 0)
        return fail(ERANGE);
    if (!source && count != 0) {
        target[0] = 0;
        return fail(EINVAL);
    }
    const VXUINT32 length = boundedLength(target, targetSize);
    if (targetSize - length <= 1)
        return fail(ERANGE);
    return copyAt(target, targetSize, length, source, count);
}

int vxstrcpy_s(char* target, VXUINT32 targetSize, const char* source)
{
    return source ? vxstrncpy_s(target, targetSize, source, boundedLength(source, VX_NPOS)) : fail(EINVAL);
}

int vxstrcat_s(char* target, VXUINT32 targetSize, const char* source)
{
    return source ? vxstrncat_s(target, targetSize, source, boundedLength(source, VX_NPOS)) : fail(EINVAL);
}

VXUINT32 vxstrnlen_s(const char* text, VXUINT32 max)
{
    return boundedLength(text, max);
}

VXUINT32 vxwcsnlen_s(VXCSTR text, VXUINT32 max)
{
    return boundedLength(text, max);
}

char* strupr(char* text)
{
    std::transform(text, text + std::strlen(text), text, [](VXBYTE c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

VXSTR wcsupr(VXSTR text)
{
    std::transform(text, text + std::wcslen(text), text, [](VXCHAR c) { return std::towupper(c); });
    return text;
}

VXSTR wcslwr(VXSTR text)
{
    std::transform(text, text + std::wcslen(text), text, [](VXCHAR c) { return std::towlower(c); });
    return text;
}

int wcsicmp(VXCSTR a, VXCSTR b)
{
    return wcsnicmp(a, b, SIZE_MAX);
}

int wcsnicmp(VXCSTR a, VXCSTR b, std::size_t count)
{
    for (; count > 0 && (*a != 0 || *b != 0); --count, ++a, ++b) {
        if (*a == *b)
            continue;
        const auto upperA = static_cast<VXCHAR>(std::towupper(*a));
        const auto upperB = static_cast<VXCHAR>(std::towupper(*b));
        if (upperA != upperB)
            return upperA < upperB ? -1 : 1;
    }
    return 0;
}
