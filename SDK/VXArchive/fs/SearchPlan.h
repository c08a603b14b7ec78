#pragma once

#include <Arcavel/VXItemFilter.h>

#include <string>
#include <vector>

/// What a search pattern and a caller's filter mean for a walk: where it starts, which folders it enters and which
/// entries it takes. Depth 0 is the start folder's own listing.
class SearchPlan {
public:
    /// `pattern` is normalised; its first `literalLength` characters hold no wildcards, whatever they look like.
    /// A relative one starts in `baseFolder`, which ends in a slash. `filter` may be null.
    SearchPlan(std::wstring_view pattern, size_t literalLength, std::wstring_view baseFolder, VXUINT32 flags,
               VXItemFilter* filter);

    /// Absolute, ending in a slash.
    const std::wstring& startFolder() const { return m_startFolder; }
    /// What to ask each listing for: "*", unless one plain name is all that can be found.
    const std::wstring& listingPattern() const { return m_listingPattern; }

    bool recurses() const { return m_recurse; }
    bool entersFolder(const VXStat& folder, size_t depth) const;
    /// Whether an entry that is no folder is worth examining.
    bool wantsFile(VXCSTR name, size_t depth) const;
    bool accepts(const VXStat& stat, VXCSTR relativePath, VXCSTR fullPath) const;

private:
    void adoptFilter(VXItemFilter& filter, std::wstring_view prefix);
    void placeExclusion(std::wstring pattern, std::wstring_view prefix);
    void includeName(std::wstring_view name);
    void includePath(std::wstring_view path);

    std::wstring m_startFolder;
    std::wstring m_listingPattern = L"*";
    bool m_recurse;
    bool m_hiddenFolders = true;
    /// Without recursion: for each depth, the pattern that a folder must match. Files lie below the last.
    std::vector<std::wstring> m_levels;
    VXItemFilterPtr m_entryFilter = vxCreateItemFilter();
    VXItemFilterPtr m_relativePathFilter; ///< made on first use, like the next
    VXItemFilterPtr m_fullPathFilter;
};
