/*
 * Fills an option set with stock filters and compression profiles from constant tables and leaves
 * alone the entries that the set already has. Filters are matched by name and type, profiles by
 * name alone. The store filter goes in before the profiles, because the two quick ones build a
 * rule from it.
 */
#include "options/BuiltInEntries.h"

#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXOptionData.h>

namespace {

struct BuiltInFilter {
    VXCSTR name;
    VXUINT32 type;
    VXCSTR description;
    VXUINT32 fileTypes = 0;
    VXCSTR patterns = nullptr; ///< A multi-string.
};

constexpr VXUINT32 kEveryKindOfFile = VX_FILE_TYPE_REGULAR | VX_FILE_TYPE_BLOCK_DEVICE | VX_FILE_TYPE_CHAR_DEVICE |
                                      VX_FILE_TYPE_SYMBOLIC_LINK | VX_FILE_TYPE_HARD_LINK | VX_FILE_TYPE_PIPE |
                                      VX_FILE_TYPE_SOCKET;

// The advanced name stands here twice with different types; the lookup uses both, so each row gets
// its own entry.
constexpr BuiltInFilter kFilters[] = {
    {kStandardFilterName, VX_FILTER_TYPE_ADD, L"{1505-standard}", VX_FILE_TYPE_REGULAR},
    {kAdvancedFilterName, VX_FILTER_TYPE_ADD, L"{1507-advanced}", VX_FILE_TYPE_REGULAR},
    {kAdvancedFilterName, VX_FILTER_TYPE_EXTRACT, L"{1507-advanced}", kEveryKindOfFile},
    {kAsciiFilterName, VX_FILTER_TYPE_ASCII, L"{1509-desc}"},
    {kBinaryFilterName, VX_FILTER_TYPE_BINARY, L"{1511-binary}"},
};

// Patterns are separated by a null character; the literal's own terminator after the last one
// makes the double null that ends the multi-string.
constexpr BuiltInFilter kStoreFilter{
    .name = L"{1500-store}",
    .type = VX_FILTER_TYPE_COMPRESS,
    .description = L"{1501-store}",
    .patterns =
        L"*.bz2\0*.bzip2\0*.cab\0*.gz\0*.gzip\0*.rar\0*.gif\0*.jpeg\0*.jpg\0*.mp3\0*.mpeg\0*.mpg\0*.sxw\0*.png\0",
};

struct BuiltInProfile {
    VXCSTR name;
    VXCSTR description;
    // Ranges here from 1 for the quickest profile to 9 for the maximum one.
    VXUINT16 deflateLevel;
    bool storesCompressedFiles;
};

constexpr BuiltInProfile kProfiles[] = {
    {VX_PROFILE_NORMAL, L"{1521-normal}", 5, false}, {VX_PROFILE_SPEED, L"{1523-speed}", 1, true},
    {VX_PROFILE_FAST, L"{1525-fast}", 2, true},      {VX_PROFILE_MAXIMUM, L"{1527-maximum}", 9, false},
    {VX_PROFILE_CUSTOM, L"{1529-custom}", 5, false},
};

bool addIfMissing(VXCommonOptionData& options, const BuiltInFilter& builtIn)
{
    if (options.findFilter(builtIn.name, builtIn.type))
        return false;
    const VXItemFilterPtr filter = vxCreateItemFilter();
    filter->setName(builtIn.name);
    filter->setDescription(builtIn.description);
    filter->setIncludeFileTypes(builtIn.fileTypes);
    filter->setIncludePattern(builtIn.patterns);
    options.addFilter(filter, builtIn.type);
    return true;
}

bool addIfMissing(VXCommonOptionData& options, const BuiltInProfile& builtIn)
{
    if (options.findCompressProfile(builtIn.name))
        return false;
    const VXPtr<VXCompressProfile> profile = vxCreateCompressProfile();
    profile->setName(builtIn.name);
    profile->setDescription(builtIn.description);
    profile->setCompressMethod(VXCompressMethod(VX_COMPRESS_METHOD_DEFLATE, builtIn.deflateLevel));
    if (builtIn.storesCompressedFiles) {
        // The rule is built from the set's own store filter, not from the constant, so that filter
        // must have been added before the profiles.
        const auto rule = vxCreateCompressFilter(options.findFilter(kStoreFilter.name, kStoreFilter.type));
        rule->setCompressMethod(VXCompressMethod(VX_COMPRESS_METHOD_STORE));
        profile->addFilter(rule);
    }
    options.addCompressProfile(profile);
    return true;
}

} // namespace

bool validateFilters(VXCommonOptionData& options)
{
    bool added = false;
    // The |= operator does not short-circuit, so later entries are still checked and added after
    // one has been.
    for (const BuiltInFilter& filter : kFilters)
        added |= addIfMissing(options, filter);
    return added;
}

bool validateCompressProfiles(VXCommonOptionData& options)
{
    bool added = addIfMissing(options, kStoreFilter);
    for (const BuiltInProfile& profile : kProfiles)
        added |= addIfMissing(options, profile);
    // Runs last, since VX_PROFILE_NORMAL is sure to be in the set only after the loop; a default
    // already chosen stays.
    if (!options.getDefaultCompressProfile())
        options.setDefaultCompressProfile(options.findCompressProfile(VX_PROFILE_NORMAL));
    return added;
}
