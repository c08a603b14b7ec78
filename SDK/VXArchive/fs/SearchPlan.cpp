/*
 * Turns a search pattern and an optional filter into the tests of a folder walk. The constructor
 * splits the pattern into a start folder and a rest, takes over the filter's criteria, and then
 * makes the rest a name test or a path test. The walk asks entersFolder() and wantsFile() with a
 * depth and a name, and accepts() judges the entry by its status and paths.
 */
#include "fs/SearchPlan.h"

#include "fs/PathText.h"
#include "fs/PatternList.h"

#include <Arcavel/VXFileSearch.h>

namespace {

constexpr auto npos = std::wstring_view::npos;

// Takes the pointer by reference, so that a filter made here stays with its owner.
VXItemFilter& require(VXItemFilterPtr& filter)
{
    if (!filter)
        filter = vxCreateItemFilter();
    return *filter;
}

bool allowsHidden(const VXItemFilter& filter)
{
    const VXUINT32 usage = filter.getUsageMask();
    // Hidden folders are shut out by an include mask without the hidden bit or by an exclude mask
    // with it.
    if ((usage & VX_FILTER_USAGE_INCLUDE_TYPES) && !(filter.getIncludeFileTypes() & VX_FILE_TYPE_HIDDEN))
        return false;
    return !((usage & VX_FILTER_USAGE_EXCLUDE_TYPES) && (filter.getExcludeFileTypes() & VX_FILE_TYPE_HIDDEN));
}

} // namespace

SearchPlan::SearchPlan(std::wstring_view pattern, size_t literalLength, std::wstring_view baseFolder, VXUINT32 flags,
                       VXItemFilter* filter)
    : m_recurse(flags & VX_SEARCH_RECURSE)
{
    const bool absolute = pattern.starts_with(L'/');
    const size_t wildcard = pattern.find_first_of(L"*?", literalLength);
    const std::wstring_view prefix = folderPartOf(pattern.substr(0, wildcard));
    const std::wstring_view rest = pattern.substr(prefix.size());
    const bool restIsPath = rest.find(L'/') != npos;
    // An absolute pattern without wildcards names one place, so it recurses only when asked to
    // expressly.
    if (absolute && wildcard == npos && !(flags & VX_SEARCH_RECURSE_ABSOLUTE))
        m_recurse = false;

    m_startFolder.append(absolute ? L"" : baseFolder).append(prefix);
    if (filter)
        adoptFilter(*filter, absolute ? L"" : prefix);

    if (absolute && (flags & VX_SEARCH_WHOLE_FOLDER)) {
        VX_RAISE_IF(restIsPath, VX_E_INVALID_PARAMETER, "!pattern");
        endInSlash(m_startFolder.append(rest));
    } else if (restIsPath) {
        includePath(rest);
    } else {
        includeName(rest);
    }
}

void SearchPlan::adoptFilter(VXItemFilter& filter, std::wstring_view prefix)
{
    const VXUINT32 usage = filter.getUsageMask();
    // Patterns are left out of the merge because exclusions with slashes must be tested against
    // paths, not names.
    if (const VXUINT32 criteria = usage & ~VX_FILTER_USAGE_PATTERNS)
        m_entryFilter->merge(&filter, criteria);
    if (usage & VX_FILTER_USAGE_EXCLUDE_PATTERN) {
        for (std::wstring& pattern : PatternList::split(filter.getExcludePattern()))
            placeExclusion(std::move(pattern), prefix);
    }
    m_hiddenFolders = allowsHidden(filter);
}

void SearchPlan::placeExclusion(std::wstring pattern, std::wstring_view prefix)
{
    if (pattern.starts_with(prefix))
        pattern.erase(0, prefix.size());
    if (pattern.find(L'/') == npos) {
        m_entryFilter->addExcludePattern(pattern.c_str());
    } else if (pattern.starts_with(L'/')) {
        require(m_fullPathFilter).addExcludePattern(pattern.c_str());
    } else {
        require(m_relativePathFilter).addExcludePattern(pattern.c_str());
        m_relativePathFilter->addExcludePattern((L"*/" + pattern).c_str());
    }
}

void SearchPlan::includeName(std::wstring_view name)
{
    if (name.empty() || name == L"*")
        return;
    m_entryFilter->addIncludePattern(std::wstring(name).c_str());
    // A recursive walk must list everything, or it would not see the folders to enter.
    if (!m_recurse && vxFileMatchIsLiteral(name))
        m_listingPattern = name;
}

void SearchPlan::includePath(std::wstring_view path)
{
    require(m_relativePathFilter).addIncludePattern(std::wstring(path).c_str());
    for (size_t slash; (slash = path.find(L'/')) != npos; path.remove_prefix(slash + 1))
        m_levels.emplace_back(path.substr(0, slash));
}

bool SearchPlan::entersFolder(const VXStat& folder, size_t depth) const
{
    if (!m_hiddenFolders && (folder.getAttributes() & VX_ATTR_HIDDEN))
        return false;
    return m_recurse || (depth < m_levels.size() && vxFileMatchUnix(folder.getName(), m_levels[depth].c_str()));
}

bool SearchPlan::wantsFile(VXCSTR name, size_t depth) const
{
    // Needs no file status, so entries can be dropped by name before one is fetched for accepts().
    return (m_recurse || depth == m_levels.size()) && m_entryFilter->isNameMatch(name);
}

bool SearchPlan::accepts(const VXStat& stat, VXCSTR relativePath, VXCSTR fullPath) const
{
    // A path filter that was never made lets everything pass.
    return m_entryFilter->isMatch(stat) && (!m_relativePathFilter || m_relativePathFilter->isNameMatch(relativePath)) &&
           (!m_fullPathFilter || m_fullPathFilter->isNameMatch(fullPath));
}
