#pragma once

#include "BREVIKC/options/OptionIds.h"

#include <Arcavel/VXItemFilter.h>

#include <vector>

/// A criterion of an item filter, and the option that sets it.
struct FilterLimit {
    OptionId option;
    VXUINT32 usage;
    VXUINT32 wholeDaysFlag = 0; ///< For an age: the filter flag that says that it was given in days.
};

inline constexpr FilterLimit kIncludeLimit{OPT_INCLUDE, VX_FILTER_USAGE_INCLUDE_PATTERN};
inline constexpr FilterLimit kExcludeLimit{OPT_EXCLUDE, VX_FILTER_USAGE_EXCLUDE_PATTERN};
inline constexpr FilterLimit kLargerLimit{OPT_LARGER, VX_FILTER_USAGE_MIN_SIZE};
inline constexpr FilterLimit kSmallerLimit{OPT_SMALLER, VX_FILTER_USAGE_MAX_SIZE};
inline constexpr FilterLimit kAfterLimit{OPT_AFTER, vxFilterUsageMinDate(VX_DATE_MODIFY)};
inline constexpr FilterLimit kBeforeLimit{OPT_BEFORE, vxFilterUsageMaxDate(VX_DATE_MODIFY)};
inline constexpr FilterLimit kOlderLimit{OPT_OLDER, vxFilterUsageOlderDate(VX_DATE_MODIFY),
                                         VX_FILTER_FLAG_OLDER_FROM_DAY_END};
inline constexpr FilterLimit kNewerLimit{OPT_NEWER, vxFilterUsageNewerDate(VX_DATE_MODIFY),
                                         VX_FILTER_FLAG_NEWER_FROM_DAY_START};

inline constexpr FilterLimit kFilterLimits[] = {kIncludeLimit, kExcludeLimit, kLargerLimit, kSmallerLimit,
                                                kAfterLimit,   kBeforeLimit,  kOlderLimit,  kNewerLimit};

/// Switches off the criteria with these usage bits, and forgets their values.
void clearLimits(VXItemFilter& filter, VXUINT32 usage);

/// `VXItemFilter::merge`, except that an age is counted in whole days only if the filter that supplies it did so.
void mergeLimits(VXItemFilter& target, VXItemFilter& source, VXUINT32 usage);

/// The keywords of -filetype that select these types, in lower case and separated by commas.
VXString nameFileTypes(VXUINT32 types);

/// The patterns of one of a filter's lists, which may be null.
std::vector<VXString> splitPatterns(VXCSTR patterns);
