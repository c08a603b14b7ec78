#pragma once

#include "fs/PatternList.h"

#include <Arcavel/VXItemFilter.h>

#include <array>

class ByteReader;

/// The item filter. VXItemFilter states the contract, and docs/formats.md the layout of the saved record.
class ItemFilter final : public VXItemFilter {
public:
    static VXItemFilterPtr create();

    ItemFilter() { reset(); }

    VXUINT32 sizeMax(VXUINT32 flags) const override;
    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override;
    VXUINT32 save(void* data, VXUINT32 size, VXUINT32 flags) const override;

    VXUINT32 getUsageMask() const override { return m_usage; }
    VXUINT32 setUsageMask(VXUINT32 mask) override { return m_usage = mask; }
    VXUINT32 setUsageMask(VXUINT32 set, VXUINT32 clear) override { return m_usage = (m_usage & ~clear) | set; }
    VXUINT32 getFilterFlags() const override { return m_flags; }
    VXUINT32 setFilterFlags(VXUINT32 flags) override { return m_flags = flags; }
    VXUINT32 setFilterFlags(VXUINT32 set, VXUINT32 clear) override { return m_flags = (m_flags & ~clear) | set; }

    VXCSTR getName() const override { return m_name; }
    void setName(VXCSTR name) override { m_name = name; }
    VXCSTR getDescription() const override { return m_description; }
    void setDescription(VXCSTR description) override { m_description = description; }

    VXCSTR getIncludePattern() const override { return m_include.multiString(); }
    void addIncludePattern(VXCSTR pattern) override;
    VXBOOL removeIncludePattern(VXCSTR pattern) override;
    void setIncludePattern(VXCSTR patterns) override;
    VXCSTR getExcludePattern() const override { return m_exclude.multiString(); }
    void addExcludePattern(VXCSTR pattern) override;
    VXBOOL removeExcludePattern(VXCSTR pattern) override;
    void setExcludePattern(VXCSTR patterns) override;

    VXUINT32 getIncludeFileTypes() const override { return m_includeTypes; }
    void setIncludeFileTypes(VXUINT32 types) override;
    VXUINT32 getExcludeFileTypes() const override { return m_excludeTypes; }
    void setExcludeFileTypes(VXUINT32 types) override;

    VXUINT64 getMinSize() const override { return m_minSize; }
    void setMinSize(VXUINT64 size) override;
    VXUINT64 getMaxSize() const override { return m_maxSize; }
    void setMaxSize(VXUINT64 size) override;

    const VXDate& getMinDate(VX_DATE_TYPE type) const override { return limitsOf(type).earliest; }
    void setMinDate(const VXDate& date, VX_DATE_TYPE type) override;
    const VXDate& getMaxDate(VX_DATE_TYPE type) const override { return limitsOf(type).latest; }
    void setMaxDate(const VXDate& date, VX_DATE_TYPE type) override;
    const VXDateSpan& getNewerDate(VX_DATE_TYPE type) const override { return limitsOf(type).newer; }
    void setNewerDate(const VXDateSpan& span, VX_DATE_TYPE type) override;
    const VXDateSpan& getOlderDate(VX_DATE_TYPE type) const override { return limitsOf(type).older; }
    void setOlderDate(const VXDateSpan& span, VX_DATE_TYPE type) override;
    const VXDate& getRelativeDate() const override { return m_relativeDate; }
    void setRelativeDate(const VXDate& date) override;

    VXBOOL isMatch(const VXStat& stat) const override;
    VXBOOL isNameMatch(VXCSTR fileName) const override;
    VXBOOL hasMatched(VXCSTR includePattern) const override;
    void reset() override;
    void merge(VXItemFilter* other, VXUINT32 mask) override;

private:
    struct DateLimits {
        VXDate earliest;
        VXDate latest;
        VXDateSpan newer;
        VXDateSpan older;
    };

    /// In the order of the saved record.
    static constexpr std::array kDateTypes{VX_DATE_MODIFY, VX_DATE_CREATE, VX_DATE_ACCESS};

    bool uses(VXUINT32 criterion) const { return (m_usage & criterion) != 0; }
    void use(VXUINT32 criterion, bool active) { setUsageMask(active ? criterion : 0, criterion); }

    std::wstring foldAndTrim(VXCSTR text, wchar_t trailing) const;
    void addPattern(PatternList& list, VXUINT32 criterion, VXCSTR pattern);
    bool removePattern(PatternList& list, VXUINT32 criterion, VXCSTR pattern);
    PatternList makeList(VXCSTR multiString) const;
    PatternList loadList(ByteReader& record) const;

    /// An unknown type has no limits to change, and reads as the modify date.
    DateLimits* findLimits(VX_DATE_TYPE type);
    const DateLimits& limitsOf(VX_DATE_TYPE type) const;
    void mergeDates(const VXItemFilter& other, VXUINT32 mask, VX_DATE_TYPE type);

    bool matchesType(VXUINT32 attributes) const;
    bool matchesSize(VXUINT64 size) const;
    bool matchesDate(const VXDate& date, VX_DATE_TYPE type) const;
    bool matchesPatterns(VXCSTR name) const;

    VXString m_name;
    VXString m_description;
    VXUINT32 m_usage = 0;
    VXUINT32 m_flags = 0;
    PatternList m_include;
    PatternList m_exclude;
    VXUINT32 m_includeTypes = 0;
    VXUINT32 m_excludeTypes = 0;
    VXUINT64 m_minSize = 0;
    VXUINT64 m_maxSize = 0;
    std::array<DateLimits, kDateTypes.size()> m_dates;
    VXDate m_relativeDate;
    VXDate m_dayStart;
    VXDate m_dayEnd;
};
