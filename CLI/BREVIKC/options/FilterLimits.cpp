#include "BREVIKC/options/FilterLimits.h"

void clearLimits(VXItemFilter& filter, VXUINT32 usage)
{
    if (usage & kIncludeLimit.usage)
        filter.setIncludePattern(nullptr);
    if (usage & kExcludeLimit.usage)
        filter.setExcludePattern(nullptr);
    if (usage & kLargerLimit.usage)
        filter.setMinSize(0);
    if (usage & kSmallerLimit.usage)
        filter.setMaxSize(VXUINT64_MAX);
    if (usage & kAfterLimit.usage)
        filter.setMinDate(VXDate(), VX_DATE_MODIFY);
    if (usage & kBeforeLimit.usage)
        filter.setMaxDate(VXDate(), VX_DATE_MODIFY);
    filter.setUsageMask(0, usage);
}

void mergeLimits(VXItemFilter& target, VXItemFilter& source, VXUINT32 usage)
{
    const VXUINT32 ownFlags = target.getFilterFlags();
    target.merge(&source, usage);
    for (const FilterLimit& age : {kOlderLimit, kNewerLimit}) {
        const VXUINT32 flags = usage & source.getUsageMask() & age.usage ? source.getFilterFlags() : ownFlags;
        target.setFilterFlags(flags & age.wholeDaysFlag, age.wholeDaysFlag);
    }
}

std::vector<VXString> splitPatterns(VXCSTR patterns)
{
    std::vector<VXString> list;
    for (; patterns && *patterns; patterns += list.back().length() + 1)
        list.emplace_back(patterns);
    return list;
}
