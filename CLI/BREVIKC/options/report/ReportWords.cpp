#include "BREVIKC/options/report/ReportWords.h"

#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/FilterLimits.h"
#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/ZipOptions.h"

VXString enabledIf(bool on)
{
    return on ? L"Enabled" : kDisabled;
}

VXString orElse(const VXString& text, VXCSTR fallback)
{
    return text.isEmpty() ? VXString(fallback) : text;
}

VXString join(std::span<const VXString> texts, VXCSTR separator)
{
    VXString joined;
    for (const VXString& text : texts) {
        if (&text != texts.data())
            joined += separator;
        joined += text;
    }
    return joined;
}

VXString nameOf(CodeTable table, VXUINT64 code)
{
    return orElse(getCodeText(table, code), L"(NULL)");
}

VXString patternsText(VXCSTR patterns)
{
    return orElse(join(splitPatterns(patterns), L";"), kDisabled);
}

VXString modeText(const ZipOptions& options, VXUINT32 attributes)
{
    VXString text;
    vxTextAttributeToString(options.getFormatter(), text, attributes, VX_TEXT_ATTR_UNIX | VX_TEXT_ATTR_COLUMNS);
    return text;
}

VXString setting(VXCSTR label, const VXString& value)
{
    return VXString(label) + L" = " + value;
}

VXString setting(OptionId option, const VXString& value)
{
    return setting(getOptionName(option), value);
}

VXString openPGPSetting(OptionId option, const VXString& value)
{
    return setting(VXString(getOptionName(option)) + L" (OpenPGP)", value);
}

void printColumns(const VXString& left, const VXString& right)
{
    printLine(vxTextFormatted(nullptr, L"%1!-40s!%2!s!", left, right));
}

VXString lockMark(const ZipOptions& options, VX_LOCK lock)
{
    return options.policyLockFlags & lock ? L" *" : L"";
}
