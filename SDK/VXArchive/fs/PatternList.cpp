#include "fs/PatternList.h"

#include <algorithm>

std::vector<std::wstring> PatternList::split(VXCSTR multiString)
{
    std::vector<std::wstring> patterns;
    while (multiString && *multiString)
        multiString += patterns.emplace_back(multiString).size() + 1;
    return patterns;
}

void PatternList::append(std::wstring_view pattern)
{
    const std::wstring& text = *m_known.emplace(pattern).first;
    m_multiString.append(text) += L'\0';
    m_paths.emplace_back(text.c_str());
    if (!vxFileMatchIsLiteral(text))
        m_wildcards.push_back(text);
}

bool PatternList::remove(std::wstring_view pattern)
{
    if (!contains(pattern))
        return false;
    std::vector<std::wstring> patterns = split(multiString());
    patterns.erase(std::ranges::find(patterns, pattern));
    *this = {};
    for (const std::wstring& kept : patterns)
        append(kept);
    return true;
}

bool PatternList::matchesName(VXCSTR name) const
{
    if (contains(name) && vxFileMatchIsLiteral(name))
        return true;
    return std::ranges::any_of(m_wildcards,
                               [name](const std::wstring& pattern) { return vxFileMatchUnix(name, pattern.c_str()); });
}

bool PatternList::matchesPath(VXCSTR path) const
{
    std::vector<VXString> components;
    FileMatchPath::parsePath(path, components);
    return std::ranges::any_of(m_paths, [&](const FileMatchPath& pattern) { return pattern.match(components); });
}
