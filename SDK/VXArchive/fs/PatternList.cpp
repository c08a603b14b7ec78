/*
 * Keeps patterns in four linked forms: the multi-string in the order given, a map of distinct
 * texts, the wildcards among them, and a parsed path for each entry. Map, wildcards and paths
 * refer to a shared array of marks by index, so append() must fill them together and remove()
 * rebuilds them all. Matching changes nothing but the marks.
 */
#include "fs/PatternList.h"

#include <algorithm>
#include <atomic>
#include <utility>

std::vector<std::wstring> PatternList::split(VXCSTR multiString)
{
    std::vector<std::wstring> patterns;
    // Steps over each pattern and its zero until an empty one: "a", "b" and the closing zero give
    // two patterns.
    while (multiString && *multiString)
        multiString += patterns.emplace_back(multiString).size() + 1;
    return patterns;
}

void PatternList::append(std::wstring_view pattern)
{
    // A repeated pattern keeps its first index, so its copies share one mark. It is still added to
    // the multi-string and the paths, but not to the wildcards again.
    const auto [known, added] = m_known.emplace(pattern, m_matched.size());
    if (added)
        m_matched.push_back(0);
    const std::wstring& text = known->first;
    m_multiString.append(text) += L'\0';
    m_paths.emplace_back(FileMatchPath(text.c_str()), known->second);
    if (added && !vxFileMatchIsLiteral(text))
        m_wildcards.emplace_back(text, known->second);
}

bool PatternList::remove(std::wstring_view pattern)
{
    if (!contains(pattern))
        return false;
    std::vector<std::wstring> patterns = split(multiString());
    patterns.erase(std::ranges::find(patterns, pattern));
    // Indexes cannot be closed up in place, so the list starts anew and the old one lends the
    // marks of the patterns that stay.
    const PatternList old = std::exchange(*this, {});
    for (const std::wstring& kept : patterns) {
        append(kept);
        if (old.hasMatched(kept))
            mark(m_known.find(kept)->second);
    }
    return true;
}

bool PatternList::hasMatched(std::wstring_view pattern) const
{
    const auto known = m_known.find(pattern);
    return known != m_known.end() && std::atomic_ref<char>(m_matched[known->second]).load(std::memory_order_relaxed);
}

void PatternList::mark(std::size_t pattern) const
{
    std::atomic_ref<char> matched(m_matched[pattern]);
    if (!matched.load(std::memory_order_relaxed))
        matched.store(1, std::memory_order_relaxed);
}

// Once a name has matched, the patterns that have matched before need not be tried: the walk goes on only for those
// not yet marked, so when every pattern has matched it costs no more than stopping at the first hit.
bool PatternList::matchesName(VXCSTR name) const
{
    bool matches = false;
    // A file may itself be called "*.txt". Finding that text in the map proves no plain pattern,
    // so such a name is left to the wildcards below.
    if (const auto known = m_known.find(name); known != m_known.end() && vxFileMatchIsLiteral(name)) {
        mark(known->second);
        matches = true;
    }
    for (const auto& [pattern, index] : m_wildcards) {
        if (matches && std::atomic_ref<char>(m_matched[index]).load(std::memory_order_relaxed))
            continue;
        if (vxFileMatchUnix(name, pattern.c_str())) {
            mark(index);
            matches = true;
        }
    }
    return matches;
}

bool PatternList::matchesPath(VXCSTR path) const
{
    std::vector<VXString> components;
    FileMatchPath::parsePath(path, components);
    bool matches = false;
    // Plain patterns are tried here too; the map helps only with names.
    for (const auto& [pattern, index] : m_paths) {
        if (matches && std::atomic_ref<char>(m_matched[index]).load(std::memory_order_relaxed))
            continue;
        if (pattern.match(components)) {
            mark(index);
            matches = true;
        }
    }
    return matches;
}
