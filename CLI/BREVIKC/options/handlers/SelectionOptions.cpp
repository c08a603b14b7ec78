// The options that choose the files and items that a command works on.

#include "BREVIKC/options/FilterLimits.h"
#include "BREVIKC/options/ListFile.h"
#include "BREVIKC/options/handlers/Families.h"

#include <bit>

namespace {

constexpr VXUINT32 kAllFileTypes = VX_FILE_TYPE_HIDDEN | VX_FILE_TYPE_DIRECTORY | VX_FILE_TYPE_REGULAR |
                                   VX_FILE_TYPE_BLOCK_DEVICE | VX_FILE_TYPE_CHAR_DEVICE | VX_FILE_TYPE_SYMBOLIC_LINK |
                                   VX_FILE_TYPE_HARD_LINK | VX_FILE_TYPE_PIPE | VX_FILE_TYPE_SOCKET;

constexpr Keyword kFileTypes[] = {
    {"HIDDEN", VX_FILE_TYPE_HIDDEN, "+-"},
    {"DIRECTORY", VX_FILE_TYPE_DIRECTORY, "+-"},
    {"REGULAR", VX_FILE_TYPE_REGULAR, "+-"},
    {"BLOCK", VX_FILE_TYPE_BLOCK_DEVICE, "+-"},
    {"CHAR", VX_FILE_TYPE_CHAR_DEVICE, "+-"},
    {"SLINK", VX_FILE_TYPE_SYMBOLIC_LINK, "+-"},
    {"HLINK", VX_FILE_TYPE_HARD_LINK, "+-"},
    {"PIPE", VX_FILE_TYPE_PIPE, "+-"},
    {"SOCKET", VX_FILE_TYPE_SOCKET, "+-"},
    {"ALL", kAllFileTypes},
    {"NONE", ~kAllFileTypes},
};

} // namespace

VXString nameFileTypes(VXUINT32 types)
{
    std::string names;
    for (const Keyword& keyword : kFileTypes) {
        if (std::has_single_bit(keyword.value) && (types & keyword.value))
            (names += names.empty() ? "" : ",") += keyword.name;
    }
    return VXString(names).toLower();
}

namespace {

VXUINT32 include(ZipOptions& options, const char* value)
{
    const auto file = listFileOf(options, value);
    if (!file) {
        options.fileSpecs.emplace_back(value);
        return 0;
    }
    readListFile(*file, OPT_INCLUDE, true, [&](std::string_view line) {
        constexpr std::string_view kExclusion = "Exclude=";
        if (line.starts_with(kExclusion))
            options.filter->addExcludePattern(VXString(line.substr(kExclusion.size())).c_str());
        else
            options.fileSpecs.emplace_back(line);
    });
    return 0;
}

VXUINT32 includeNothing(ZipOptions& options, const char*)
{
    options.fileSpecs.clear();
    return 0;
}

VXUINT32 exclude(ZipOptions& options, const char* value)
{
    forEachValue(options, OPT_EXCLUDE, value,
                 [&](const char* pattern) { options.filter->addExcludePattern(VXString(pattern).c_str()); });
    return 0;
}

template <void (VXItemFilter::*SetSize)(VXUINT64)>
VXUINT32 limitSize(ZipOptions& options, const char* value)
{
    const auto size = parseSizeValue(value);
    if (!size)
        return ERR_UNKNOWN_SUB_OPTION;
    (*options.filter.*SetSize)(*size);
    return 0;
}

template <void (VXItemFilter::*SetDate)(const VXDate&, VX_DATE_TYPE)>
VXUINT32 limitDate(ZipOptions& options, const char* value)
{
    const VX_DATE_ORDER order = options.localeDates ? options.getFormatter()->getDateFormat() : VX_DATE_ORDER_MDY;
    const auto date = value ? readDate(value, order) : startOfToday();
    if (!date)
        return ERR_UNKNOWN_SUB_OPTION;
    (*options.filter.*SetDate)(*date, VX_DATE_MODIFY);
    return 0;
}

template <void (VXItemFilter::*SetAge)(const VXDateSpan&, VX_DATE_TYPE), const FilterLimit& Limit>
VXUINT32 limitAge(ZipOptions& options, const char* value)
{
    const auto age = parseTimeSpan(value);
    if (!age)
        return ERR_UNKNOWN_SUB_OPTION;
    options.filter->setFilterFlags(age->wholeDays ? Limit.wholeDaysFlag : 0, Limit.wholeDaysFlag);
    (*options.filter.*SetAge)(age->span, VX_DATE_MODIFY);
    return 0;
}

/// Lifts the command line's own limit now, and marks the configured one to be left out.
template <const FilterLimit& Limit>
VXUINT32 lift(ZipOptions& options, const char*)
{
    options.filterFlags |= Limit.usage;
    clearLimits(*options.filter, Limit.usage);
    return 0;
}

/// Without a value, the user is asked for each file whether it is text.
template <OptionId Option, VX_OPTION_ID FilterId>
VXUINT32 classify(ZipOptions& options, const char* value)
{
    if (!value) {
        options.textModeGiven = true;
    } else if (auto* filter = options.getOptObject<VXItemFilter>(FilterId)) {
        forEachValue(options, Option, value,
                     [filter](const char* pattern) { filter->addIncludePattern(VXString(pattern).c_str()); });
    }
    return 0;
}

constexpr OptionEntry kEntries[] = {
    {OPT_INCLUDE, ifValue<include>, includeNothing},
    {OPT_EXCLUDE, ifValue<exclude>, lift<kExcludeLimit>},
    {OPT_FILETYPE, ifValue<assignBits<&ZipOptions::fileTypes, kFileTypes>>,
     assign<&ZipOptions::fileTypes, VX_FILE_TYPE_REGULAR>},
    {OPT_LARGER, ifValue<limitSize<&VXItemFilter::setMinSize>>, lift<kLargerLimit>},
    {OPT_SMALLER, ifValue<limitSize<&VXItemFilter::setMaxSize>>, lift<kSmallerLimit>},
    {OPT_AFTER, limitDate<&VXItemFilter::setMinDate>, lift<kAfterLimit>},
    {OPT_BEFORE, limitDate<&VXItemFilter::setMaxDate>, lift<kBeforeLimit>},
    {OPT_NEWER, ifValue<limitAge<&VXItemFilter::setNewerDate, kNewerLimit>>, lift<kNewerLimit>},
    {OPT_OLDER, ifValue<limitAge<&VXItemFilter::setOlderDate, kOlderLimit>>, lift<kOlderLimit>},
    {OPT_RECURSE, sequence<store<VX_OPT_RECURSE, true>, store<VX_OPT_STORE_FOLDERS, true>>,
     restore<VX_OPT_RECURSE, VX_OPT_STORE_FOLDERS>},
    {OPT_DIRECTORIES, sequence<processAs<OPT_PATH>, processAs<OPT_RECURSE>>,
     sequence<processAs<negated(OPT_PATH)>, processAs<negated(OPT_RECURSE)>>},
    {OPT_ASCII, classify<OPT_ASCII, VX_OPT_ASCII_FILTER>, restore<VX_OPT_ASCII_FILTER>},
    {OPT_BINARY, classify<OPT_BINARY, VX_OPT_BINARY_FILTER>, restore<VX_OPT_BINARY_FILTER>},
};

} // namespace

constinit const OptionFamily kSelectionOptions = kEntries;
