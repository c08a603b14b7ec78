#pragma once

#include <Arcavel/VXDate.h>
#include <Arcavel/VXPersistMemory.h>
#include <Arcavel/VXStat.h>

/// Usage mask: the criteria that are active.
inline constexpr VXUINT32 VX_FILTER_USAGE_INCLUDE_PATTERN = 0x01;
inline constexpr VXUINT32 VX_FILTER_USAGE_EXCLUDE_PATTERN = 0x02;
inline constexpr VXUINT32 VX_FILTER_USAGE_INCLUDE_TYPES = 0x04;
inline constexpr VXUINT32 VX_FILTER_USAGE_EXCLUDE_TYPES = 0x08;
inline constexpr VXUINT32 VX_FILTER_USAGE_MIN_SIZE = 0x10;
inline constexpr VXUINT32 VX_FILTER_USAGE_MAX_SIZE = 0x20;
inline constexpr VXUINT32 VX_FILTER_USAGE_PATTERNS = VX_FILTER_USAGE_INCLUDE_PATTERN | VX_FILTER_USAGE_EXCLUDE_PATTERN;
inline constexpr VXUINT32 VX_FILTER_USAGE_ALL = 0x77773F;

/// The usage bits of the four criteria that each date has.
constexpr VXUINT32 vxFilterUsageMinDate(VX_DATE_TYPE type)
{
    return VXUINT32{type} << 8;
}
constexpr VXUINT32 vxFilterUsageMaxDate(VX_DATE_TYPE type)
{
    return VXUINT32{type} << 12;
}
constexpr VXUINT32 vxFilterUsageOlderDate(VX_DATE_TYPE type)
{
    return VXUINT32{type} << 16;
}
constexpr VXUINT32 vxFilterUsageNewerDate(VX_DATE_TYPE type)
{
    return VXUINT32{type} << 20;
}

/// Filter flags.
inline constexpr VXUINT32 VX_FILTER_FLAG_CASE_SENSITIVE = 0x01; ///< else patterns are lower-cased as they are added
inline constexpr VXUINT32 VX_FILTER_FLAG_NEWER_FROM_DAY_START = 0x02; ///< measure from the relative date's 00:00:00
inline constexpr VXUINT32 VX_FILTER_FLAG_OLDER_FROM_DAY_END = 0x04;   ///< measure from the relative date's 23:59:58
inline constexpr VXUINT32 VX_FILTER_FLAG_MATCH_PATH = 0x08;           ///< match by the rules of FileMatchPath

/// File types to include or exclude.
inline constexpr VXUINT32 VX_FILE_TYPE_HIDDEN = 0x0002;
inline constexpr VXUINT32 VX_FILE_TYPE_DIRECTORY = 0x0010;
inline constexpr VXUINT32 VX_FILE_TYPE_REGULAR = 0x0080;
inline constexpr VXUINT32 VX_FILE_TYPE_BLOCK_DEVICE = 0x0100;
inline constexpr VXUINT32 VX_FILE_TYPE_CHAR_DEVICE = 0x0200;
inline constexpr VXUINT32 VX_FILE_TYPE_SYMBOLIC_LINK = 0x0400;
inline constexpr VXUINT32 VX_FILE_TYPE_HARD_LINK = 0x0800; ///< no record is ever taken to be of this type
inline constexpr VXUINT32 VX_FILE_TYPE_PIPE = 0x1000;
inline constexpr VXUINT32 VX_FILE_TYPE_SOCKET = 0x2000;

/// The type bit of a Unix mode; every mode that is not of another type is a regular file's. Never the hidden bit.
VXUINT32 vxFileTypeOfMode(VXUINT32 mode);

/// Selects files and items by name, type, size and dates. A new filter is case-sensitive and matches everything.
///
/// Each setter switches its criterion on in the usage mask, or off when the value limits nothing. Pattern lists cross
/// the interface as multi-strings (each pattern ends in a zero, the list in one more); null is the empty list.
/// Several threads may match at once while nobody changes the filter.
class VXItemFilter : public VXInterface<VXItemFilter, VX_IID_ITEM_FILTER, VXPersistentObject> {
public:
    /// The setters return the new value; the second form clears `clear`, then sets `set`.
    virtual VXUINT32 getUsageMask() const = 0;
    virtual VXUINT32 setUsageMask(VXUINT32 mask) = 0;
    virtual VXUINT32 setUsageMask(VXUINT32 set, VXUINT32 clear) = 0;
    virtual VXUINT32 getFilterFlags() const = 0;
    virtual VXUINT32 setFilterFlags(VXUINT32 flags) = 0;
    virtual VXUINT32 setFilterFlags(VXUINT32 set, VXUINT32 clear) = 0;

    /// Free texts, neither saved nor reset. Null until set.
    virtual VXCSTR getName() const = 0;
    virtual void setName(VXCSTR name) = 0;
    virtual VXCSTR getDescription() const = 0;
    virtual void setDescription(VXCSTR description) = 0;

    /// Patterns lose their trailing slashes. `add` skips a duplicate, `set` does not. A list that `get` returns is
    /// valid until that list changes.
    virtual VXCSTR getIncludePattern() const = 0;
    virtual void addIncludePattern(VXCSTR pattern) = 0;
    virtual VXBOOL removeIncludePattern(VXCSTR pattern) = 0;
    virtual void setIncludePattern(VXCSTR patterns) = 0;
    virtual VXCSTR getExcludePattern() const = 0;
    virtual void addExcludePattern(VXCSTR pattern) = 0;
    virtual VXBOOL removeExcludePattern(VXCSTR pattern) = 0;
    virtual void setExcludePattern(VXCSTR patterns) = 0;

    /// With include types, a hidden item passes only when VX_FILE_TYPE_HIDDEN is among them.
    virtual VXUINT32 getIncludeFileTypes() const = 0;
    virtual void setIncludeFileTypes(VXUINT32 types) = 0;
    virtual VXUINT32 getExcludeFileTypes() const = 0;
    virtual void setExcludeFileTypes(VXUINT32 types) = 0;

    /// Both limits are inclusive.
    virtual VXUINT64 getMinSize() const = 0;
    virtual void setMinSize(VXUINT64 size) = 0;
    virtual VXUINT64 getMaxSize() const = 0;
    virtual void setMaxSize(VXUINT64 size) = 0;

    /// The earliest date is accepted, the latest is not.
    virtual const VXDate& getMinDate(VX_DATE_TYPE type) const = 0;
    virtual void setMinDate(const VXDate& date, VX_DATE_TYPE type) = 0;
    virtual const VXDate& getMaxDate(VX_DATE_TYPE type) const = 0;
    virtual void setMaxDate(const VXDate& date, VX_DATE_TYPE type) = 0;

    /// Spans are measured back from the relative date. Even a span of 0 switches its criterion on.
    virtual const VXDateSpan& getNewerDate(VX_DATE_TYPE type) const = 0;
    virtual void setNewerDate(const VXDateSpan& span, VX_DATE_TYPE type) = 0;
    virtual const VXDateSpan& getOlderDate(VX_DATE_TYPE type) const = 0;
    virtual void setOlderDate(const VXDateSpan& span, VX_DATE_TYPE type) = 0;
    /// The moment of creation, `reset` or `load` unless set.
    virtual const VXDate& getRelativeDate() const = 0;
    virtual void setRelativeDate(const VXDate& date) = 0;

    /// A criterion that needs a field which the record lacks is passed over.
    virtual VXBOOL isMatch(const VXStat& stat) const = 0;
    /// True when the name matches an include pattern, if there are any, and no exclude pattern.
    virtual VXBOOL isNameMatch(VXCSTR fileName) const = 0;
    /// Whether the include pattern, written as it was added, has matched a name since then, even one that another
    /// criterion turned away.
    virtual VXBOOL hasMatched(VXCSTR includePattern) const = 0;

    virtual void reset() = 0;
    /// Takes over the criteria of `other` that `mask` selects (patterns are added) and all its filter flags.
    virtual void merge(VXItemFilter* other, VXUINT32 mask) = 0;
};

using VXItemFilterPtr = VXPtr<VXItemFilter>;

VXItemFilterPtr vxCreateItemFilter();
