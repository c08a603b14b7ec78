// The last two sections of the settings report: what is stored for adding, and for extracting.

#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/FilterLimits.h"
#include "BREVIKC/options/ZipOptions.h"
#include "BREVIKC/options/report/ReportWords.h"

namespace {

constexpr CodeText kAltStreamModes[] = {
    {VX_ALT_STREAM_MODE_NONE, L"None"},
    {VX_ALT_STREAM_MODE_NATIVE, L"Native"},
    {VX_ALT_STREAM_MODE_ALL, L"All"},
    {VX_ALT_STREAM_MODE_ALL | VX_ALT_STREAM_MODE_NATIVE, L"All"},
};

constexpr CodeText kOverwriteModes[] = {
    {VX_OVERWRITE_PROMPT, L"Prompt"},
    {VX_OVERWRITE_NEVER, L"Never (skip)"},
    {VX_OVERWRITE_ALWAYS, L"Always Overwrite"},
    {VX_OVERWRITE_INCREMENT, L"Increment"},
};

constexpr CodeText kPathModes[] = {
    {VX_PATH_STORE_NONE, L"No Path Information"},
    {VX_PATH_STORE_RELATIVE, L"Relative Path"},
    {VX_PATH_STORE_SPECIFY, L"Specified Path"},
    {VX_PATH_STORE_FULL, L"Full Path"},
};

constexpr CodeText kLineEnds[] = {
    {VX_EOL_NONE, L"None - No Conversion"},
    {VX_EOL_CRLF, L"DOS/Windows - CR/LF"},
    {VX_EOL_CR, L"Mac - CR"},
    {VX_EOL_LF, L"Unix - LF"},
    {VX_EOL_HOST, L"OS - System default"},
    {VX_EOL_EBCDIC_NL, L"EBCDIC - NL"},
    {VX_EOL_EBCDIC_LF, L"EBCDIC - LF"},
    {VX_EOL_EBCDIC_CRLF, L"EBCDIC - CRLF"},
    {VX_EOL_EBCDIC_LFCR, L"EBCDIC - LFCR"},
    {VX_EOL_EBCDIC_CRNL, L"EBCDIC - CRNL"},
    {VX_EOL_REMOVE, L"Remove"},
};

void printSetting(OptionId option, const VXString& value)
{
    printLine(L"\t" + setting(option, value));
}

/// The limits of one stored filter.
struct Limits {
    const VXItemFilter& filter;
    const VXStringFormat& format;

    bool uses(const FilterLimit& limit) const { return filter.getUsageMask() & limit.usage; }

    void printDate(const FilterLimit& limit, const VXDate& date) const
    {
        VXString text = enabledIf(uses(limit));
        if (VXString shown; !date.isEmpty())
            text += L", " + format.toString(shown, date, VX_TEXT_DATE_SHORT | VX_TEXT_NO_SECONDS);
        printSetting(limit.option, text);
    }

    void printSize(const FilterLimit& limit, VXUINT64 size) const
    {
        VXString shown;
        printSetting(limit.option, enabledIf(uses(limit)) + L", " + format.toString(shown, size));
    }

    void printAge(const FilterLimit& limit, const VXDateSpan& age) const
    {
        VXString text = vxTextFormatted(&format, L"Enabled, %1!llu! days", age.getDays());
        if (!(filter.getFilterFlags() & limit.wholeDaysFlag))
            text += vxTextFormatted(&format, L", %1!u! hours, %2!u! minutes, %3!u! seconds", age.getHours(),
                                    age.getMinutes(), age.getSeconds());
        printSetting(limit.option, uses(limit) ? text : L"Disabled ");
    }
};

VXString pathText(const ZipOptions& options, bool adding)
{
    if (adding)
        return nameOf(kPathModes, options.getOptInt32(VX_OPT_PATH_STORAGE));
    return nameOf(kPathModes, options.isOptOn(VX_OPT_EXTRACT_PATHS) ? VX_PATH_STORE_FULL : VX_PATH_STORE_NONE);
}

} // namespace

void printFilterSettings(const ZipOptions& options, bool adding)
{
    const auto value = [&](VX_OPTION_ID addId, VX_OPTION_ID extractId) {
        return options.getOptInt32(adding ? addId : extractId);
    };
    VXItemFilterPtr filter =
        options.getOptObject<VXItemFilter>(adding ? VX_OPT_ADD_SELECT_FILTER : VX_OPT_EXTRACT_SELECT_FILTER);
    if (!filter)
        filter = vxCreateItemFilter();
    const Limits limits{*filter, *options.getFormatter()};

    limits.printDate(kAfterLimit, filter->getMinDate(VX_DATE_MODIFY));
    printSetting(OPT_ALTSTREAM, nameOf(kAltStreamModes, value(VX_OPT_ADD_ALT_STREAMS, VX_OPT_EXTRACT_ALT_STREAMS)));
    limits.printDate(kBeforeLimit, filter->getMaxDate(VX_DATE_MODIFY));
    printSetting(OPT_EXCLUDE, patternsText(filter->getExcludePattern()));
    if (adding)
        printSetting(OPT_FILETYPE, orElse(formatFileTypes(filter->getIncludeFileTypes()), kNone));
    printSetting(OPT_INCLUDE, patternsText(filter->getIncludePattern()));
    limits.printSize(kLargerLimit, filter->getMinSize());
    printSetting(OPT_MASK, modeText(options, ~value(VX_OPT_ADD_ATTRIBUTE_MASK, VX_OPT_EXTRACT_ATTRIBUTE_MASK)));
    limits.printAge(kNewerLimit, filter->getNewerDate(VX_DATE_MODIFY));
    limits.printAge(kOlderLimit, filter->getOlderDate(VX_DATE_MODIFY));
    printSetting(OPT_OVERWRITE, nameOf(kOverwriteModes, value(VX_OPT_ADD_OVERWRITE, VX_OPT_EXTRACT_OVERWRITE)));
    if (adding)
        printLine(L"\tOverwrite (ArchiveEach) = " +
                  nameOf(kOverwriteModes, options.getOptInt32(VX_OPT_ARCHIVE_EACH_OVERWRITE)));
    printSetting(OPT_PATH, pathText(options, adding));
    limits.printSize(kSmallerLimit, filter->getMaxSize());
    printSetting(OPT_TRANSLATE, nameOf(kLineEnds, value(VX_OPT_ADD_EOL, VX_OPT_EXTRACT_EOL)));
}
