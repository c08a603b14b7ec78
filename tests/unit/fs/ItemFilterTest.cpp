/*
 * Checks the item filter from outside: which names, types, sizes and dates it lets through, and
 * which bytes it saves, loads and merges. A test builds a filter, sets its limits, and feeds it
 * names or a VXStat on which just the fields under test are set. A limit is not applied to an item
 * that lacks the field, and the tests rely on this to look at one rule at a time. The record and
 * merge tests share sampleFilter, whose settings must stay in step with the bytes in
 * SavesAndLoadsItsRecord.
 */
#include "support/Testing.h"

#include <Arcavel/VXItemFilter.h>

#include <sys/stat.h>

namespace {

// In seconds, the unit in which VXDateSpan counts.
constexpr VXINT64 kDay = 24 * 60 * 60;
const VXDate kNoon(2020, 6, 15, 12, 0, 0);

VXStat modifiedAt(const VXDate& date)
{
    VXStat stat(nullptr, VX_STAT_NONE);
    stat.setModifyDate(date);
    return stat;
}

std::string saved(const VXItemFilter& filter)
{
    const VXBuffer record = filter.saveToBuffer();
    return stringOf(vxBytes(record.base(), record.size()));
}

TEST(ItemFilter, NameMustMatchAnIncludeAndNoExcludePattern)
{
    const VXItemFilterPtr filter = vxCreateItemFilter();
    EXPECT_TRUE(filter->isNameMatch(L"anything"));
    // The nulls part the patterns and an empty one ends the list. Trailing slashes go, so docs/
    // becomes docs and /// becomes nothing at all; adding docs again below changes nothing. What
    // remains takes 3+1+4+1+3+1 characters and the closing null, which makes the 14 compared.
    filter->setIncludePattern(L"*.c\0docs/\0///\0a\\*\0");
    filter->addIncludePattern(L"docs");
    filter->addExcludePattern(L"old*");
    EXPECT_EQ(std::wstring(filter->getIncludePattern(), 14), std::wstring(L"*.c\0docs\0a\\*\0\0", 14));

    // Without VX_FILTER_FLAG_MATCH_PATH the last part of a path is compared, so src/x.c fits the
    // first pattern. The backslash in the third pattern makes its star a plain character.
    for (const VXCSTR name : {L"x.c", L"src/x.c", L"docs", L"docs\\", L"a*"})
        EXPECT_TRUE(filter->isNameMatch(name)) << name;
    for (const VXCSTR name : {L"x.C", L"old.c", L"docs/x", L"a\\*"})
        EXPECT_FALSE(filter->isNameMatch(name)) << name;

    // The second argument lists flags to clear. With whole paths compared, a star does not reach
    // across the slash in src/x.c.
    filter->setFilterFlags(VX_FILTER_FLAG_MATCH_PATH, VX_FILTER_FLAG_CASE_SENSITIVE);
    EXPECT_TRUE(filter->isNameMatch(L"X.C"));
    EXPECT_FALSE(filter->isNameMatch(L"src/x.c"));

    // The pattern to remove loses its trailing slash and is compared under the current case rule,
    // so it finds old*. An emptied list reads as null and its bit leaves the usage mask.
    EXPECT_TRUE(filter->removeExcludePattern(L"OLD*/"));
    EXPECT_FALSE(filter->removeExcludePattern(L"old*"));
    EXPECT_EQ(filter->getExcludePattern(), nullptr);
    EXPECT_EQ(filter->getUsageMask(), VX_FILTER_USAGE_INCLUDE_PATTERN);
}

TEST(ItemFilter, JudgesTypesAndHiddenItems)
{
    constexpr VXUINT32 file = vxAttributesOfMode(S_IFREG);
    constexpr VXUINT32 link = vxAttributesOfMode(S_IFLNK);
    // Attributes of 0 count as a regular file. An include list without VX_FILE_TYPE_HIDDEN refuses
    // a hidden file of the right type. That type on its own admits a hidden link, but next to
    // VX_FILE_TYPE_REGULAR it does not make up for the wrong type.
    const struct {
        VXUINT32 include;
        VXUINT32 exclude;
        VXUINT32 attributes;
        bool matches;
    } cases[] = {
        {VX_FILE_TYPE_REGULAR, 0, file, true},
        {VX_FILE_TYPE_REGULAR, 0, 0, true},
        {VX_FILE_TYPE_REGULAR, 0, link, false},
        {VX_FILE_TYPE_REGULAR, 0, file | VX_ATTR_HIDDEN, false},
        {VX_FILE_TYPE_HIDDEN, 0, link | VX_ATTR_HIDDEN, true},
        {VX_FILE_TYPE_HIDDEN, 0, file, false},
        {VX_FILE_TYPE_HIDDEN | VX_FILE_TYPE_REGULAR, 0, file | VX_ATTR_HIDDEN, true},
        {VX_FILE_TYPE_HIDDEN | VX_FILE_TYPE_REGULAR, 0, link | VX_ATTR_HIDDEN, false},
        {0, VX_FILE_TYPE_HIDDEN, file | VX_ATTR_HIDDEN, false},
        {0, VX_FILE_TYPE_SYMBOLIC_LINK, link | VX_ATTR_HIDDEN, false},
        {0, VX_FILE_TYPE_SYMBOLIC_LINK, file | VX_ATTR_HIDDEN, true},
    };
    for (const auto& test : cases) {
        const VXItemFilterPtr filter = vxCreateItemFilter();
        filter->setIncludeFileTypes(test.include);
        filter->setExcludeFileTypes(test.exclude);
        VXStat stat(nullptr, VX_STAT_NONE);
        // No attributes have been set yet, so the type limits have nothing to judge.
        EXPECT_TRUE(filter->isMatch(stat));
        stat.setAttributes(test.attributes);
        EXPECT_EQ(filter->isMatch(stat), test.matches) << &test - cases;
    }
}

TEST(ItemFilter, KnowsWhichIncludePatternsHaveMatched)
{
    for (const VXUINT32 flags : {VXUINT32{0}, VX_FILTER_FLAG_MATCH_PATH}) {
        const VXItemFilterPtr filter = vxCreateItemFilter();
        filter->setFilterFlags(flags, VX_FILTER_FLAG_CASE_SENSITIVE);
        for (const VXCSTR pattern : {L"a.c", L"*.c", L"b.h", L"docs/", L"*.txt", L"none"})
            filter->addIncludePattern(pattern);
        filter->addExcludePattern(L"b*");
        filter->setMinSize(10);

        VXStat small(nullptr, VX_STAT_NONE);
        small.setSize(1);
        // A name that a plain pattern finds counts for a wildcard that matches it too, and a name that the size or
        // an exclusion turns away still counts for its pattern.
        for (const VXCSTR name : {L"A.c", L"b.h", L"docs", L"other"}) {
            small.setName(name);
            EXPECT_FALSE(filter->isMatch(small)) << name;
        }
        // The size limit plays no part here, as a bare name carries no size.
        EXPECT_TRUE(filter->isNameMatch(L"z.c"));
        // The question follows the same rules as the matching: case does not count here, and docs
        // finds the pattern added as docs/.
        for (const VXCSTR pattern : {L"a.c", L"*.C", L"b.h", L"docs", L"DOCS/"})
            EXPECT_TRUE(filter->hasMatched(pattern)) << pattern << flags;
        for (const VXCSTR pattern : {L"*.txt", L"none", L"b*", L"absent"})
            EXPECT_FALSE(filter->hasMatched(pattern)) << pattern << flags;

        // Changing the list must leave the marks of the other patterns standing, while the pattern
        // put back has none.
        filter->removeIncludePattern(L"none");
        filter->addIncludePattern(L"none");
        EXPECT_TRUE(filter->hasMatched(L"b.h"));
        EXPECT_FALSE(filter->hasMatched(L"none"));
    }
}

TEST(ItemFilter, SizeAndDateLimitsLieExactly)
{
    const VXItemFilterPtr filter = vxCreateItemFilter();
    filter->setMinSize(10);
    filter->setMaxSize(20);
    for (const VXUINT64 size : {9, 10, 20, 21}) {
        VXStat stat(nullptr, VX_STAT_NONE);
        stat.setSize(size);
        EXPECT_EQ(filter->isMatch(stat), size == 10 || size == 20) << size;
    }
    filter->setMinDate(kNoon, VX_DATE_MODIFY);
    // The upper date limit is exclusive, unlike the upper size: 5 seconds after noon fails and 4
    // pass.
    filter->setMaxDate(kNoon + VXDateSpan(5), VX_DATE_MODIFY);
    // Far in the past, but for the access date, which modifiedAt leaves unset, so it must not
    // affect the outcome.
    filter->setMaxDate(VXDate(1), VX_DATE_ACCESS);
    for (const int offset : {-1, 0, 4, 5})
        EXPECT_EQ(filter->isMatch(modifiedAt(kNoon + VXDateSpan(offset))), offset == 0 || offset == 4) << offset;
}

TEST(ItemFilter, SpansCountBackFromTheRelativeDateOrItsDay)
{
    // The limit is the first moment that is newer and no longer older. Two days before noon on 15
    // June is noon on the 13th, and the day flags move it to 00:00:00 or 23:59:58 of that day.
    // 36500 days reach back to 1920, and the limit is then the empty date.
    const struct {
        bool newer;
        VXUINT32 flags;
        VXINT64 days;
        VXDate limit;
    } cases[] = {
        {true, 0, 2, VXDate(2020, 6, 13, 12, 0, 0)},
        {true, VX_FILTER_FLAG_NEWER_FROM_DAY_START, 2, VXDate(2020, 6, 13, 0, 0, 0)},
        {false, 0, 2, VXDate(2020, 6, 13, 12, 0, 0)},
        {false, VX_FILTER_FLAG_OLDER_FROM_DAY_END, 2, VXDate(2020, 6, 13, 23, 59, 58)},
        {true, 0, 36500, VXDate()},
        {false, 0, 36500, VXDate()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        const VXItemFilterPtr filter = vxCreateItemFilter();
        filter->setRelativeDate(kNoon);
        filter->setFilterFlags(test.flags);
        if (test.newer)
            filter->setNewerDate(VXDateSpan(test.days * kDay), VX_DATE_MODIFY);
        else
            filter->setOlderDate(VXDateSpan(test.days * kDay), VX_DATE_MODIFY);
        EXPECT_EQ(filter->isMatch(modifiedAt(test.limit)), test.newer);
        if (!test.limit.isEmpty()) {
            EXPECT_NE(filter->isMatch(modifiedAt(test.limit - VXDateSpan(1))), test.newer);
        }
    }
}

VXItemFilterPtr sampleFilter()
{
    const VXItemFilterPtr filter = vxCreateItemFilter();
    filter->addIncludePattern(L"\u20AC*");
    filter->setExcludeFileTypes(VX_FILE_TYPE_PIPE);
    filter->setMinSize(5);
    filter->setMaxDate(VXDate(1), VX_DATE_CREATE);
    filter->setOlderDate(VXDateSpan(-2), VX_DATE_ACCESS);
    return filter;
}

TEST(ItemFilter, SavesAndLoadsItsRecord)
{
    const std::string noDate = fromHex("00803ed5deb19d01");
    const std::string record = fromHex("0100 19400100 01000000 1000 000020ac 0000002a 00000000 00000000 0000"
                                       "00000000 00100000 0500000000000000 ffffffffffffffff") +
                               noDate + noDate + noDate + fromHex("8016d7d5deb19d01") + noDate + noDate +
                               std::string(40, '\0') + fromHex("feffffffffffffff");
    EXPECT_EQ(toHex(saved(*sampleFilter())), toHex(record));

    const VXItemFilterPtr loaded = vxCreateItemFilter();
    // The result is the number of bytes used, so whatever follows the record is left alone.
    EXPECT_EQ(loaded->load((record + "more").data(), record.size() + 4, 0), record.size());
    EXPECT_EQ(saved(*loaded), record);
    EXPECT_TRUE(loaded->isNameMatch(L"\u20AC1"));

    for (VXUINT32 size = 0; size < record.size(); ++size)
        EXPECT_RAISES(VX_E_INVALID_PARAMETER, loaded->load(record.data(), size, 0)) << size;
    // Of a record marked version 2 just the version is read, and the filter ends up without
    // settings.
    EXPECT_EQ(loaded->load("\2\0", 2, 0), 2u);
    EXPECT_EQ(loaded->getUsageMask(), 0u);
}

TEST(ItemFilter, PatternAreasStayWithinTheirLength)
{
    const VXItemFilterPtr filter = vxCreateItemFilter();
    // The include area of 6 bytes holds one character of 4 bytes and half of another. The half is
    // dropped, and the list still gets its two closing nulls.
    const std::string record = fromHex("0100 01000000 01000000 0600 00000061 0000 0000") + std::string(120, 'x');
    EXPECT_EQ(filter->load(record.data(), record.size(), 0), record.size());
    EXPECT_EQ(std::wstring(filter->getIncludePattern(), 3), std::wstring(L"a\0\0", 3));

    // With its two closing nulls this takes 16384 characters of 4 bytes, or 65536 bytes, one more
    // than the two-byte length can hold.
    filter->addExcludePattern(std::wstring(16382, L'x').c_str());
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, filter->saveToBuffer());
}

TEST(ItemFilter, MergesWhatTheMaskSelects)
{
    const VXItemFilterPtr all = vxCreateItemFilter();
    all->merge(sampleFilter(), VX_FILTER_USAGE_ALL);
    EXPECT_EQ(saved(*all), saved(*sampleFilter()));

    const VXItemFilterPtr some = vxCreateItemFilter();
    all->setFilterFlags(VX_FILTER_FLAG_MATCH_PATH);
    // The source has no maximum size, so just the minimum arrives. The filter flags come along
    // although the mask does not name them.
    some->merge(all, VX_FILTER_USAGE_MIN_SIZE | VX_FILTER_USAGE_MAX_SIZE);
    EXPECT_EQ(some->getUsageMask(), VX_FILTER_USAGE_MIN_SIZE);
    EXPECT_EQ(some->getFilterFlags(), VX_FILTER_FLAG_CASE_SENSITIVE | VX_FILTER_FLAG_MATCH_PATH);
}

} // namespace
