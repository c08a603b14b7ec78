#include "fs/ItemFilter.h"

#include <algorithm>
#include <cwctype>

#include <sys/stat.h>

namespace {

constexpr VXUINT16 kDosMidnight = 0;
constexpr VXUINT16 kDosLastTimeOfDay = 0xBF7D; // 23:59:58

/// Dates are unsigned, so a span that reaches back before 1970 has to stop there.
VXDate goBack(const VXDate& base, const VXDateSpan& span)
{
    return span.getTotalSeconds() > base.getStdTime64() ? VXDate() : base - span;
}

} // namespace

VXUINT32 vxFileTypeOfMode(VXUINT32 mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return VX_FILE_TYPE_DIRECTORY;
    case S_IFBLK:
        return VX_FILE_TYPE_BLOCK_DEVICE;
    case S_IFCHR:
        return VX_FILE_TYPE_CHAR_DEVICE;
    case S_IFLNK:
        return VX_FILE_TYPE_SYMBOLIC_LINK;
    case S_IFIFO:
        return VX_FILE_TYPE_PIPE;
    case S_IFSOCK:
        return VX_FILE_TYPE_SOCKET;
    default:
        return VX_FILE_TYPE_REGULAR;
    }
}

VXItemFilterPtr vxCreateItemFilter()
{
    return ItemFilter::create();
}

VXItemFilterPtr ItemFilter::create()
{
    return vxMake<ItemFilter>();
}

void ItemFilter::reset()
{
    m_usage = 0;
    m_flags = VX_FILTER_FLAG_CASE_SENSITIVE;
    m_include = m_exclude = {};
    m_includeTypes = m_excludeTypes = 0;
    m_minSize = 0;
    m_maxSize = VXUINT64_MAX;
    m_dates = {};
    setRelativeDate(VXDate::currentTime());
}

std::wstring ItemFilter::foldAndTrim(VXCSTR text, wchar_t trailing) const
{
    std::wstring result = text;
    result.erase(result.find_last_not_of(trailing) + 1);
    if (!(m_flags & VX_FILTER_FLAG_CASE_SENSITIVE))
        std::ranges::transform(result, result.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    return result;
}

void ItemFilter::addPattern(PatternList& list, VXUINT32 criterion, VXCSTR pattern)
{
    const std::wstring trimmed = foldAndTrim(pattern, L'/');
    if (trimmed.empty() || list.contains(trimmed))
        return;
    list.append(trimmed);
    use(criterion, true);
}

bool ItemFilter::removePattern(PatternList& list, VXUINT32 criterion, VXCSTR pattern)
{
    const bool removed = list.remove(foldAndTrim(pattern, L'/'));
    if (list.isEmpty())
        use(criterion, false);
    return removed;
}

PatternList ItemFilter::makeList(VXCSTR multiString) const
{
    PatternList list;
    for (const std::wstring& pattern : PatternList::split(multiString)) {
        if (const std::wstring trimmed = foldAndTrim(pattern.c_str(), L'/'); !trimmed.empty())
            list.append(trimmed);
    }
    return list;
}

void ItemFilter::addIncludePattern(VXCSTR pattern)
{
    VX_RAISE_IF(!pattern, VX_E_INVALID_PARAMETER);
    addPattern(m_include, VX_FILTER_USAGE_INCLUDE_PATTERN, pattern);
}

void ItemFilter::addExcludePattern(VXCSTR pattern)
{
    VX_RAISE_IF(!pattern, VX_E_INVALID_PARAMETER);
    addPattern(m_exclude, VX_FILTER_USAGE_EXCLUDE_PATTERN, pattern);
}

VXBOOL ItemFilter::removeIncludePattern(VXCSTR pattern)
{
    VX_RAISE_IF(!pattern, VX_E_INVALID_PARAMETER);
    return removePattern(m_include, VX_FILTER_USAGE_INCLUDE_PATTERN, pattern);
}

VXBOOL ItemFilter::removeExcludePattern(VXCSTR pattern)
{
    VX_RAISE_IF(!pattern, VX_E_INVALID_PARAMETER);
    return removePattern(m_exclude, VX_FILTER_USAGE_EXCLUDE_PATTERN, pattern);
}

void ItemFilter::setIncludePattern(VXCSTR patterns)
{
    m_include = makeList(patterns);
    use(VX_FILTER_USAGE_INCLUDE_PATTERN, !m_include.isEmpty());
}

void ItemFilter::setExcludePattern(VXCSTR patterns)
{
    m_exclude = makeList(patterns);
    use(VX_FILTER_USAGE_EXCLUDE_PATTERN, !m_exclude.isEmpty());
}

void ItemFilter::setIncludeFileTypes(VXUINT32 types)
{
    m_includeTypes = types;
    use(VX_FILTER_USAGE_INCLUDE_TYPES, types != 0);
}

void ItemFilter::setExcludeFileTypes(VXUINT32 types)
{
    m_excludeTypes = types;
    use(VX_FILTER_USAGE_EXCLUDE_TYPES, types != 0);
}

void ItemFilter::setMinSize(VXUINT64 size)
{
    m_minSize = size;
    use(VX_FILTER_USAGE_MIN_SIZE, size != 0);
}

void ItemFilter::setMaxSize(VXUINT64 size)
{
    m_maxSize = size;
    use(VX_FILTER_USAGE_MAX_SIZE, size != VXUINT64_MAX);
}

ItemFilter::DateLimits* ItemFilter::findLimits(VX_DATE_TYPE type)
{
    const auto found = std::ranges::find(kDateTypes, type);
    return found == kDateTypes.end() ? nullptr : &m_dates[found - kDateTypes.begin()];
}

const ItemFilter::DateLimits& ItemFilter::limitsOf(VX_DATE_TYPE type) const
{
    const auto found = std::ranges::find(kDateTypes, type);
    return found == kDateTypes.end() ? m_dates.front() : m_dates[found - kDateTypes.begin()];
}

void ItemFilter::setMinDate(const VXDate& date, VX_DATE_TYPE type)
{
    if (DateLimits* limits = findLimits(type)) {
        limits->earliest = date;
        use(vxFilterUsageMinDate(type), !date.isEmpty());
    }
}

void ItemFilter::setMaxDate(const VXDate& date, VX_DATE_TYPE type)
{
    if (DateLimits* limits = findLimits(type)) {
        limits->latest = date;
        use(vxFilterUsageMaxDate(type), !date.isEmpty());
    }
}

void ItemFilter::setNewerDate(const VXDateSpan& span, VX_DATE_TYPE type)
{
    if (DateLimits* limits = findLimits(type)) {
        limits->newer = span;
        use(vxFilterUsageNewerDate(type), true);
    }
}

void ItemFilter::setOlderDate(const VXDateSpan& span, VX_DATE_TYPE type)
{
    if (DateLimits* limits = findLimits(type)) {
        limits->older = span;
        use(vxFilterUsageOlderDate(type), true);
    }
}

void ItemFilter::setRelativeDate(const VXDate& date)
{
    const VXUINT16 day = date.getDosDate();
    m_relativeDate = date;
    m_dayStart = VXDate(day, kDosMidnight);
    m_dayEnd = VXDate(day, kDosLastTimeOfDay);
}

void ItemFilter::merge(VXItemFilter* other, VXUINT32 mask)
{
    VX_RAISE_IF(!other, VX_E_INVALID_PARAMETER, "!pFilter");
    m_flags |= other->getFilterFlags();
    mask &= other->getUsageMask();

    if (mask & VX_FILTER_USAGE_INCLUDE_PATTERN) {
        for (const std::wstring& pattern : PatternList::split(other->getIncludePattern()))
            addIncludePattern(pattern.c_str());
    }
    if (mask & VX_FILTER_USAGE_EXCLUDE_PATTERN) {
        for (const std::wstring& pattern : PatternList::split(other->getExcludePattern()))
            addExcludePattern(pattern.c_str());
    }
    if (mask & VX_FILTER_USAGE_INCLUDE_TYPES)
        setIncludeFileTypes(other->getIncludeFileTypes());
    if (mask & VX_FILTER_USAGE_EXCLUDE_TYPES)
        setExcludeFileTypes(other->getExcludeFileTypes());
    if (mask & VX_FILTER_USAGE_MIN_SIZE)
        setMinSize(other->getMinSize());
    if (mask & VX_FILTER_USAGE_MAX_SIZE)
        setMaxSize(other->getMaxSize());
    for (const VX_DATE_TYPE type : kDateTypes)
        mergeDates(*other, mask, type);

    if (m_include.isEmpty())
        use(VX_FILTER_USAGE_INCLUDE_PATTERN, false);
    if (m_exclude.isEmpty())
        use(VX_FILTER_USAGE_EXCLUDE_PATTERN, false);
    m_usage &= VX_FILTER_USAGE_ALL;
}

void ItemFilter::mergeDates(const VXItemFilter& other, VXUINT32 mask, VX_DATE_TYPE type)
{
    if (mask & vxFilterUsageMinDate(type))
        setMinDate(other.getMinDate(type), type);
    if (mask & vxFilterUsageMaxDate(type))
        setMaxDate(other.getMaxDate(type), type);
    if (mask & vxFilterUsageOlderDate(type))
        setOlderDate(other.getOlderDate(type), type);
    if (mask & vxFilterUsageNewerDate(type))
        setNewerDate(other.getNewerDate(type), type);
}

VXBOOL ItemFilter::isMatch(const VXStat& stat) const
{
    // The name goes first, so that a pattern counts as matched even where the type, size or date turn the item away.
    const bool judgesName = stat.has(VX_STAT_NAME) && !(m_include.isEmpty() && m_exclude.isEmpty());
    return (!judgesName || isNameMatch(stat.getName().c_str())) &&
           (!stat.has(VX_STAT_ATTRIBUTES) || matchesType(stat.getAttributes())) &&
           (!stat.has(VX_STAT_SIZE) || matchesSize(stat.getSize())) &&
           (!stat.has(VX_STAT_ACCESS_DATE) || matchesDate(stat.getAccessDate(), VX_DATE_ACCESS)) &&
           (!stat.has(VX_STAT_CREATE_DATE) || matchesDate(stat.getCreateDate(), VX_DATE_CREATE)) &&
           (!stat.has(VX_STAT_MODIFY_DATE) || matchesDate(stat.getModifyDate(), VX_DATE_MODIFY));
}

bool ItemFilter::matchesType(VXUINT32 attributes) const
{
    const VXUINT32 type = vxFileTypeOfMode(vxModeOfAttributes(attributes));
    const bool byInclusion = uses(VX_FILTER_USAGE_INCLUDE_TYPES);
    const VXUINT32 excluded = uses(VX_FILTER_USAGE_EXCLUDE_TYPES) ? m_excludeTypes : 0;
    const bool typePasses = (!byInclusion || (m_includeTypes & type)) && !(excluded & type);
    if (!(attributes & VX_ATTR_HIDDEN))
        return typePasses;

    if ((excluded & VX_FILE_TYPE_HIDDEN) || (byInclusion && !(m_includeTypes & VX_FILE_TYPE_HIDDEN)))
        return false;
    // "Hidden" without "regular" asks for every hidden item, whatever its type.
    return typePasses || (byInclusion && !(m_includeTypes & VX_FILE_TYPE_REGULAR));
}

bool ItemFilter::matchesSize(VXUINT64 size) const
{
    return (!uses(VX_FILTER_USAGE_MIN_SIZE) || size >= m_minSize) &&
           (!uses(VX_FILTER_USAGE_MAX_SIZE) || size <= m_maxSize);
}

bool ItemFilter::matchesDate(const VXDate& date, VX_DATE_TYPE type) const
{
    const DateLimits& limits = limitsOf(type);
    const VXDate& newerBase = m_flags & VX_FILTER_FLAG_NEWER_FROM_DAY_START ? m_dayStart : m_relativeDate;
    const VXDate& olderBase = m_flags & VX_FILTER_FLAG_OLDER_FROM_DAY_END ? m_dayEnd : m_relativeDate;
    return (!uses(vxFilterUsageMinDate(type)) || date >= limits.earliest) &&
           (!uses(vxFilterUsageMaxDate(type)) || date < limits.latest) &&
           (!uses(vxFilterUsageNewerDate(type)) || date >= goBack(newerBase, limits.newer)) &&
           (!uses(vxFilterUsageOlderDate(type)) || date < goBack(olderBase, limits.older));
}

VXBOOL ItemFilter::isNameMatch(VXCSTR fileName) const
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER);
    // This runs for every entry of a walk, and hardly any name needs a copy.
    if ((m_flags & VX_FILTER_FLAG_CASE_SENSITIVE) && !vxView(fileName).ends_with(L'\\'))
        return matchesPatterns(fileName);
    return matchesPatterns(foldAndTrim(fileName, L'\\').c_str());
}

VXBOOL ItemFilter::hasMatched(VXCSTR includePattern) const
{
    VX_RAISE_IF(!includePattern, VX_E_INVALID_PARAMETER);
    return m_include.hasMatched(foldAndTrim(includePattern, L'/'));
}

bool ItemFilter::matchesPatterns(VXCSTR name) const
{
    const auto isIn = [&](const PatternList& list) {
        return m_flags & VX_FILTER_FLAG_MATCH_PATH ? list.matchesPath(name) : list.matchesName(name);
    };
    return (!uses(VX_FILTER_USAGE_INCLUDE_PATTERN) || isIn(m_include)) &&
           (!uses(VX_FILTER_USAGE_EXCLUDE_PATTERN) || !isIn(m_exclude));
}
