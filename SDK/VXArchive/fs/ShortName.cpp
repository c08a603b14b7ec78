/*
 * Turns long paths into paths of 8.3 names, by a DOS rule that marks shortened names with a tail
 * or an OS/2 rule that only replaces and cuts. shortenPath does the walk for both: it upper-cases
 * the path, rewrites the leading separators and hands over the components one by one, a folder's
 * slash still attached. The vxFileNameMakeShort functions check their arguments and pick the rule;
 * vxFileNameConvertPath works in place on top of them and ends with forward slashes.
 */
#include "fs/ShortName.h"

#include "fs/PathText.h"

#include <Arcavel/VXException.h>
#include <Arcavel/VXFileName.h>

#include <algorithm>

namespace {

constexpr auto npos = std::wstring_view::npos;
constexpr size_t kBaseBeforeTail = kShortBaseLength - kFirstDosTail.size();
/// A base shorter than this is filled up from an overlong extension.
constexpr size_t kTellingBaseLength = 3;
constexpr std::wstring_view kDriveSuffix = L":\\";

bool isReserved(wchar_t c)
{
    return std::wstring_view(L"[]:;=,").find(c) != npos;
}

struct NameParts {
    std::wstring base;
    std::wstring extension;

    std::wstring joined() const { return extension.empty() ? base : base + L'.' + extension; }
};

/// Trailing dots do not count.
NameParts splitAtLastDot(std::wstring component)
{
    // For a component of dots alone the search gives npos, and npos + 1 is 0, so that everything
    // is erased.
    component.erase(component.find_last_not_of(L'.') + 1);
    const size_t dot = component.rfind(L'.');
    if (dot == npos)
        return {component, {}};
    return {component.substr(0, dot), component.substr(dot + 1)};
}

// A name that already fits comes back without a tail. A lost space, a dot inside the base, a
// replaced character or an overlong part brings the tail: LONGFILENAME.TXT becomes LONGFI~1.TXT,
// and A B.TXT becomes AB~1.TXT.
std::wstring shortenForDos(std::wstring component)
{
    bool changed = std::ranges::any_of(component, isReserved);
    std::ranges::replace_if(component, isReserved, L'_');
    changed |= std::erase(component, L' ') != 0;

    auto [base, extension] = splitAtLastDot(std::move(component));
    changed |= std::erase(base, L'.') != 0 || base.empty();
    if (!changed && base.size() <= kShortBaseLength && extension.size() <= kShortExtensionLength)
        return NameParts{base, extension}.joined();

    const bool longExtension = extension.size() > kShortExtensionLength;
    // A.HTML becomes AHTML~1.HTM in this way, and .TXT, which has no base at all, becomes
    // TXT~1.TXT.
    if (base.empty() || (longExtension && base.size() < kTellingBaseLength))
        base += extension;
    // A folder's slash has counted so far, but must not end up inside the name.
    std::erase(base, L'/');
    std::erase(extension, L'/');
    return NameParts{base.substr(0, kBaseBeforeTail).append(kFirstDosTail), extension.substr(0, kShortExtensionLength)}
        .joined();
}

std::wstring shortenForOs2(std::wstring component)
{
    std::ranges::replace_if(component, isReserved, L'!');
    std::ranges::replace(component, L' ', L'_');
    const auto [base, extension] = splitAtLastDot(std::move(component));
    const size_t baseLength = std::min(base.find(L'.'), kShortBaseLength);
    return NameParts{base.substr(0, baseLength), extension.substr(0, kShortExtensionLength)}.joined();
}

void shortenPath(VXString& shortName, VXCSTR longName, wchar_t rootSeparator, std::wstring (*shorten)(std::wstring))
{
    VXString upperCase(longName);
    std::wstring_view rest = vxView(upperCase.toUpper());
    const size_t rootLength = std::min(rest.find_first_not_of(L"/\\"), rest.size());
    std::wstring path(rootLength, rootSeparator);
    rest.remove_prefix(rootLength);

    while (!rest.empty()) {
        // DIR/FILE.TXT gives DIR/ first. When no slash is left, the minimum picks the last index
        // and so the whole rest; size() - 1 cannot wrap, because rest is not empty here.
        const std::wstring component(rest.substr(0, std::min(rest.find(L'/'), rest.size() - 1) + 1));
        path += shorten(component);
        if (component.ends_with(L'/'))
            endInSlash(path);
        rest.remove_prefix(component.size());
    }
    shortName = VXString(path);
}

} // namespace

void vxFileNameMakeShortDOS(VXString& shortName, VXCSTR longName)
{
    VX_RAISE_IF(!longName, VX_E_INVALID_PARAMETER, "longName == __null");
    VX_RAISE_IF(longName == shortName.str(), VX_E_INVALID_PARAMETER, "longName == shortName.str()");
    shortenPath(shortName, longName, L'/', shortenForDos);
}

void vxFileNameMakeShortOS2(VXString& shortName, VXCSTR longName)
{
    VX_RAISE_IF(!longName, VX_E_INVALID_PARAMETER, "longName == __null");
    VX_RAISE_IF(longName == shortName.str(), VX_E_INVALID_PARAMETER, "longName == shortName.str()");
    shortenPath(shortName, longName, L'\\', shortenForOs2);
}

void vxFileNameConvertPath(VXString& path, VX_NAME_CONVERT conversion)
{
    VX_RAISE_IF(!path.str(), VX_E_INVALID_PARAMETER, "path == __null");
    if (conversion == VX_NAME_CONVERT_DOS) {
        // A copy, because the call below refuses a long name that is the output string's own
        // buffer.
        const std::wstring longName = path.str();
        vxFileNameMakeShortDOS(path, longName.c_str());
    } else if (conversion == VX_NAME_CONVERT_OS2) {
        std::wstring longName = path.str();
        // substr(1) throws for an empty string, hence the test before it. C:\A.TXT goes on as
        // A.TXT.
        if (!longName.empty() && std::wstring_view(longName).substr(1).starts_with(kDriveSuffix))
            longName.erase(0, 1 + kDriveSuffix.size());
        vxFileNameMakeShortOS2(path, longName.c_str());
    }
    path.findAndReplace(L'\\', L'/');
}
