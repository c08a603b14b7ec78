/*
 * Matches names against wildcard patterns under Unix, DOS or path rules. Each public function
 * checks for null and hands spans to one loop, `matchWildcards`, which asks a rules type how to
 * compare the two fronts. Path rules run that loop over components, and run it again with Unix
 * rules inside each component. Characters are compared exactly, so case matters under all three.
 */
#include <Arcavel/VXFileMatch.h>

#include <Arcavel/VXException.h>

#include <algorithm>
#include <optional>
#include <span>

namespace {

/// The loop that all three rule sets share, over characters or over path components. `Rules` says
///  - isStar(element): whether a pattern element stands for any run of the name's,
///  - consume(name, pattern): whether the two fronts agree, dropping what it matched,
///  - matchesNothing(pattern): whether a rest of the pattern is satisfied by the end of the name.
/// After a mismatch only the latest star takes one more element: whatever an earlier one could take, it can take too.
/// That bounds the time by the product of the two lengths.
template <typename Rules, typename Element>
bool matchWildcards(const Rules& rules, std::span<const Element> name, std::span<const Element> pattern)
{
    // Where to go on after a mismatch: the name behind what the star has taken so far, and the
    // pattern behind the star.
    struct Resume {
        std::span<const Element> name;
        std::span<const Element> pattern;
    };
    std::optional<Resume> lastStar;

    while (!name.empty() || !rules.matchesNothing(pattern)) {
        if (!pattern.empty() && rules.isStar(pattern.front())) {
            pattern = pattern.subspan(1);
            if (pattern.empty())
                return true;
            // With "abcbd" and "a*bd" this stores "bcbd" and "bd". "b" agrees but "c" does not, so
            // the star takes "b", then "c", and the remaining "bd" matches.
            lastStar = Resume{name, pattern};
        } else if (name.empty() || pattern.empty() || !rules.consume(name, pattern)) {
            // Without a star, or with one that has already taken the whole name, there is nothing
            // left to try.
            if (!lastStar || lastStar->name.empty())
                return false;
            name = lastStar->name = lastStar->name.subspan(1);
            pattern = lastStar->pattern;
        }
    }
    return true;
}

using Text = std::span<const wchar_t>;
using Components = std::span<const VXString>;

struct UnixRules {
    static bool isStar(wchar_t c) { return c == L'*'; }
    static bool matchesNothing(Text pattern) { return pattern.empty(); }

    static bool consume(Text& name, Text& pattern)
    {
        const bool escaped = pattern.front() == L'\\';
        // The pattern may be left shortened on failure; the loop then either gives up or restores
        // it from the last star.
        if (escaped)
            pattern = pattern.subspan(1);
        // An escaped character stands for itself, so "\?" matches just "?". A backslash that ends
        // the pattern matches nothing.
        if (pattern.empty() || (pattern.front() != name.front() && (escaped || pattern.front() != L'?')))
            return false;
        name = name.subspan(1);
        pattern = pattern.subspan(1);
        return true;
    }
};

struct DosRules {
    bool nameHasDot;

    static bool isStar(wchar_t c) { return c == L'*'; }

    bool matchesNothing(Text pattern) const
    {
        // A name without a dot counts as ending in one: "readme" matches "readme.*", since the dot
        // is dropped and the star may be empty. "a.b" does not match "a.b.".
        while (!nameHasDot && !pattern.empty() && pattern.front() == L'.')
            pattern = pattern.subspan(1);
        return std::ranges::all_of(pattern, [](wchar_t c) { return c == L'*' || c == L'?'; });
    }

    static bool consume(Text& name, Text& pattern)
    {
        const bool wild = pattern.front() == L'?';
        if (!wild && pattern.front() != name.front())
            return false;
        if (!wild || name.front() != L'.')
            name = name.subspan(1);
        pattern = pattern.subspan(1);
        return true;
    }
};

struct PathRules {
    static bool isStar(const VXString& component) { return vxView(component) == L"**"; }
    static bool matchesNothing(Components pattern) { return pattern.empty(); }

    static bool consume(Components& name, Components& pattern)
    {
        if (!matchWildcards(UnixRules{}, Text(vxView(name.front())), Text(vxView(pattern.front()))))
            return false;
        name = name.subspan(1);
        pattern = pattern.subspan(1);
        return true;
    }
};

} // namespace

VXBOOL vxFileMatch(VXCSTR name, VXCSTR pattern, VXUINT32 type)
{
    switch (type) {
    case VX_FILE_MATCH_DOS:
        return vxFileMatchDos(name, pattern);
    case VX_FILE_MATCH_PATH:
        return vxFileMatchPath(name, pattern);
    // Any other type value falls back to the Unix rules.
    default:
        return vxFileMatchUnix(name, pattern);
    }
}

VXBOOL vxFileMatchUnix(VXCSTR name, VXCSTR pattern)
{
    VX_RAISE_IF(!name || !pattern, VX_E_INVALID_PARAMETER, "name == __null || pattern == __null");
    return matchWildcards(UnixRules{}, Text(vxView(name)), Text(vxView(pattern)));
}

VXBOOL vxFileMatchDos(VXCSTR name, VXCSTR pattern)
{
    VX_RAISE_IF(!name || !pattern, VX_E_INVALID_PARAMETER, "name == __null || pattern == __null");
    const std::wstring_view text = name;
    return matchWildcards(DosRules{text.find(L'.') != text.npos}, Text(text), Text(vxView(pattern)));
}

VXBOOL vxFileMatchPath(VXCSTR name, VXCSTR pattern)
{
    // The pattern is parsed anew on each call; for many names, keep one FileMatchPath and use its
    // `match`.
    return FileMatchPath(pattern).match(name);
}

VXBOOL vxFileMatchIsLiteral(std::wstring_view pattern)
{
    // A backslash counts too, since a pattern with an escape is not the name that it matches.
    return pattern.find_first_of(L"*?\\") == pattern.npos;
}

FileMatchPath::FileMatchPath(VXCSTR pattern)
{
    VX_RAISE_IF(!pattern, VX_E_INVALID_PARAMETER, "pattern == __null");
    parsePath(pattern, m_components);
}

VXBOOL FileMatchPath::match(VXCSTR name) const
{
    std::vector<VXString> components;
    parsePath(name, components);
    return match(components);
}

VXBOOL FileMatchPath::match(const std::vector<VXString>& components) const
{
    return matchWildcards(PathRules{}, Components(components), Components(m_components));
}

VXUINT32 FileMatchPath::parsePath(VXCSTR path, std::vector<VXString>& list)
{
    VX_RAISE_IF(!path, VX_E_INVALID_PARAMETER, "path == __null");
    list.clear();
    for (std::wstring_view rest = path; !rest.empty();) {
        const std::wstring_view component = rest.substr(0, rest.find(L'/'));
        // Empty components are dropped, so "/a//b/" and "a/b" give the same list and a leading
        // slash makes no difference.
        if (!component.empty())
            list.emplace_back(component);
        // The added 1 skips the slash; the last component may have none, hence the limit.
        rest.remove_prefix(std::min(component.size() + 1, rest.size()));
    }
    return static_cast<VXUINT32>(list.size());
}
