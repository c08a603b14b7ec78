// The options that say what is shown and logged, and what a warning leads to.

#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ServerAddress.h"
#include "BREVIKC/options/handlers/Families.h"

#include <Arcavel/VXArchiveFolder.h>

namespace {

constexpr VXUINT32 kMinPageLines = 5;
constexpr VXUINT32 kMaxPageLines = 500;
constexpr VXUINT32 kMaxWarningNumber = 100;
constexpr VXUINT32 kSnmpTrapPort = 162;
constexpr VXUINT32 kConsoleTargets = VX_LOG_TARGET_STDOUT | VX_LOG_TARGET_STDERR;

/// A keyword silences its kind; with a minus it shows that kind again.
constexpr Keyword kSilencedKinds[] = {
    {"COPY", ~DISPLAY_COPY, "+-"},
    {"PROGRESS", ~DISPLAY_PROGRESS, "+-"},
    {"BANNER", ~DISPLAY_BANNER, "+-"},
    {"FILEHEADER", ~DISPLAY_FILE_HEADER, "+-"},
    {"NORMAL", ~DISPLAY_NORMAL, "+-"},
    {"ERROR", ~DISPLAY_ERROR, "+-"},
    {"OUTPUT", ~DISPLAY_OUTPUT, "+-"},
    {"INPUT", ~DISPLAY_INPUT, "+-"},
    {"TRANSFER", ~DISPLAY_TRANSFER, "+-"},
    {"NONE", DISPLAY_ALL},
    {"ALL", 0},
};

constexpr Keyword kSortKeys[] = {
    {"CRC", VX_ITEM_SORT_CHECKSUM, "+-"},
    {"DATE", VX_ITEM_SORT_DATE, "+-"},
    {"EXTENSION", VX_ITEM_SORT_EXTENSION | VX_ITEM_SORT_COLLATE, "+-"},
    {"NAME", VX_ITEM_SORT_NAME | VX_ITEM_SORT_FULL_PATH | VX_ITEM_SORT_COLLATE, "+-"},
    {"NATURAL", VX_ITEM_SORT_POSITION, "+-"},
    {"NONE", VX_ITEM_SORT_NONE, "+-"},
    {"RATIO", VX_ITEM_SORT_RATIO, "+-"},
    {"SIZE", VX_ITEM_SORT_SIZE, "+-"},
    {"COMMENT", VX_ITEM_SORT_COMMENT | VX_ITEM_SORT_COLLATE, "+-"},
};

constexpr Keyword kLocaleWords[] = {{"ENABLE", true}, {"DISABLE", false}};
constexpr Keyword kWarningWords[] = {{"NONE", false}, {"ALL", true}};

constexpr Keyword kLogTargets[] = {
    {"NONE", 0},
    {"STDOUT", VX_LOG_TARGET_STDOUT},
    {"STDERR", VX_LOG_TARGET_STDERR},
    {"SYSLOG", VX_LOG_TARGET_SYSLOG, "-"},
    {"SNMP", VX_LOG_TARGET_SNMP, "-"},
};

constexpr Keyword kLogOptions[] = {
    {"SECURITY", LOG_OPTION_SECURITY, "-"},
    {"START", LOG_OPTION_START, "-"},
    {"STOP", LOG_OPTION_STOP, "-"},
    {"ALL", LOG_OPTION_SECURITY | LOG_OPTION_START | LOG_OPTION_STOP},
    {"NONE", 0},
};

VXUINT32 silence(ZipOptions& options, const char* value)
{
    return combineKeywords(value ? value : "ALL", kSilencedKinds, options.displayMask);
}

VXUINT32 page(ZipOptions& options, const char* value)
{
    const auto lines = value ? parseNumber(value, kMinPageLines, kMaxPageLines) : options.getOptInt32(VX_OPT_MORE);
    if (!lines)
        return ERR_UNKNOWN_SUB_OPTION;
    if (*lines == 0)
        printResetMore(true);
    else
        printSetMore(true, *lines);
    return 0;
}

VXUINT32 pageNothing(ZipOptions&, const char*)
{
    printSetMore(false, 0);
    return 0;
}

VXUINT32 chooseLocale(ZipOptions& options, const char* value)
{
    options.localeDates = true;
    const VXUINT32 status = readKeyword(value, kLocaleWords, options.localeDates);
    options.setOptInt32(VX_OPT_LOCALE, options.localeDates);
    return status;
}

VXUINT32 sort(ZipOptions& options, const char* value)
{
    VXUINT32 order = VX_ITEM_SORT_NAME | VX_ITEM_SORT_FULL_PATH | VX_ITEM_SORT_IGNORE_CASE;
    if (const VXUINT32 status = readKeyword(value, kSortKeys, order))
        return status;
    if (isComplement(order))
        order = ~order == VX_ITEM_SORT_NONE ? VX_ITEM_SORT_NONE : ~order | VX_ITEM_SORT_DESCENDING;
    options.setOptInt32(VX_OPT_SORT, order);
    return 0;
}

/// What a warning can lead to: for every warning, or for those on a list.
struct Disposition {
    VX_WARNING_DISPOSITION list;
    VX_OPTION_ID everyWarningId;
    bool RunSettings::*everyWarning;
};

constexpr Disposition kAsError{VX_WARN_ERROR, VX_OPT_WARNINGS_ARE_ERRORS, &ZipOptions::errorGiven};
constexpr Disposition kWithPause{VX_WARN_PROMPT, VX_OPT_WARNINGS_PROMPT, &ZipOptions::warningGiven};
constexpr Disposition kIgnored{VX_WARN_IGNORE, VX_OPT_WARNINGS_IGNORED, &ZipOptions::ignoreWarningsGiven};

VXUINT32 treatWarnings(ZipOptions& options, const Disposition& disposition, std::string_view list)
{
    auto* warnings = vx_qi<VXCLIWarnData>(options.optionData);
    for (const std::string_view element : splitList(list)) {
        if (VXUINT32 all = false; vxSearchOption(element, kWarningWords, all) == 0) {
            options.*disposition.everyWarning = all;
            options.setOptInt32(disposition.everyWarningId, all);
            if (!all)
                warnings->clearWarnings(disposition.list);
            continue;
        }

        std::string digits(element);
        const bool removes = std::erase(digits, '-') != 0;
        const auto number = parseNumber(digits, 1, kMaxWarningNumber);
        if (!number)
            return ERR_UNKNOWN_SUB_OPTION;
        warnings->setWarning(disposition.list, *number, !removes);
    }
    return 0;
}

template <const Disposition& How, bool On>
VXUINT32 treat(ZipOptions& options, const char* value)
{
    return treatWarnings(options, How, value ? value : On ? "ALL" : "NONE");
}

/// Whatever is no keyword names a file. A file and the two console streams replace one another.
template <VX_OPTION_ID TargetsId, VX_OPTION_ID FileId>
VXUINT32 chooseLogTargets(ZipOptions& options, const char* value)
{
    VXUINT32 targets = options.getOptInt32(TargetsId);
    for (const std::string_view element : splitList(value)) {
        if (element.empty())
            return ERR_UNKNOWN_SUB_OPTION;

        VXUINT32 target = VX_LOG_TARGET_FILE;
        const bool isFile = vxSearchOption(element, kLogTargets, target) != 0;
        if (isFile || (target & ~kConsoleTargets) == 0) {
            options.setOptString(FileId, isFile ? VXString(element).str() : nullptr);
            targets &= ~kConsoleTargets;
        }
        targets = isComplement(target) ? targets & target : targets | target;
        options.setOptInt32(TargetsId, targets);
    }
    return 0;
}

VXUINT32 setTrapHost(ZipOptions& options, const char* value)
{
    ServerAddress address;
    if (const VXUINT32 status = parseServer(value, address))
        return status;
    options.setOptString(VX_OPT_SNMP_HOST, VXString(address.server));
    options.setOptInt32(VX_OPT_SNMP_PORT, address.port.value_or(kSnmpTrapPort));
    if (!address.user.empty())
        options.setOptString(VX_OPT_SNMP_COMMUNITY, VXString(address.user));
    return 0;
}

VXUINT32 setJobId(ZipOptions& options, const char* value)
{
    options.jobId = value;
    if (options.jobId.starts_with('"')) {
        options.jobId.pop_back();
        options.jobId.erase(0, 1);
    }
    return 0;
}

constexpr OptionEntry kEntries[] = {
    {OPT_ELAPSED, assign<&ZipOptions::elapsed, true>},
    {OPT_ERROR, treat<kAsError, true>, treat<kAsError, false>},
    {OPT_IGNOREWARNINGS, treat<kIgnored, true>, treat<kIgnored, false>},
    {OPT_JOBID, required<setJobId>},
    {OPT_LOCALE, chooseLocale, chooseLocale},
    {OPT_LOG, required<chooseLogTargets<VX_OPT_LOG_TARGETS, VX_OPT_LOG_FILE>>,
     restore<VX_OPT_LOG_FILE, VX_OPT_LOG_TARGETS>},
    {OPT_LOGERROR, required<chooseLogTargets<VX_OPT_ERROR_LOG_TARGETS, VX_OPT_ERROR_LOG_FILE>>,
     restore<VX_OPT_ERROR_LOG_FILE, VX_OPT_ERROR_LOG_TARGETS>},
    {OPT_LOGOPTIONS, required<storeBits<VX_OPT_LOG_OPTIONS, kLogOptions>>, restore<VX_OPT_LOG_OPTIONS>},
    {OPT_MORE, page, pageNothing},
    {OPT_SILENT, silence, assign<&ZipOptions::displayMask, VX_DEFAULT_DISPLAY_MASK>},
    {OPT_SNMPTRAPHOST, required<setTrapHost>, restore<VX_OPT_SNMP_HOST, VX_OPT_SNMP_PORT, VX_OPT_SNMP_COMMUNITY>},
    {OPT_SORT, sort, restore<VX_OPT_SORT>},
    {OPT_WARNING, treat<kWithPause, true>, treat<kWithPause, false>},
};

} // namespace

constinit const OptionFamily kOutputOptions = kEntries;
