// The options that say how the command line is read and how the run goes about its work.

#include "BREVIKC/console/Banner.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/Configuration.h"
#include "BREVIKC/options/ListFile.h"
#include "BREVIKC/options/handlers/Families.h"
#include "engine/WorkerThread.h"

#include <Arcavel/VXNetwork.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr VXUINT32 kMaxPriority = 39;
constexpr VXUINT32 kMaxThreads = 16;
constexpr VXUINT32 kDefaultThreads = 8;

template <char RunSettings::*Field>
VXUINT32 setCharacter(ZipOptions& options, const char* value)
{
    if (std::strlen(value) != 1 || *value == '"')
        return ERR_UNKNOWN_SUB_OPTION;
    options.*Field = *value;
    return 0;
}

VXUINT32 storeListChar(ZipOptions& options, const char*)
{
    options.optionData->setChar(VX_CHAR_LIST, static_cast<VXBYTE>(options.listChar));
    return 0;
}

VXUINT32 listToFile(ZipOptions& options, const char* value)
{
    if (!value)
        reportError(ERR_CANNOT_LOAD_LIST, kNoFileSpecified);
    return assignText<&ZipOptions::listFileName>(options, value);
}

VXUINT32 useAltConfig(ZipOptions& options, const char* value)
{
    options.altConfigFile = VXString(value ? value : "");
    if (!value || !loadConfiguration(options)) {
        printBanner();
        reportError(ERR_CANNOT_OPEN_ALT_CONFIG, value ? options.altConfigFile.c_str() : kNoFileSpecified);
    }
    return 0;
}

template <VX_OPTION_ID Id, VXUINT32 Max>
VXUINT32 storeNumber(ZipOptions& options, const char* value)
{
    const auto number = parseNumber(value, 0, Max);
    if (!number)
        return ERR_UNKNOWN_SUB_OPTION;
    options.setOptInt32(Id, *number);
    return 0;
}

VXUINT32 limitThreads(ZipOptions& options, const char* value)
{
    std::string_view digits = value;
    const auto count = takeDigits(digits, VXUINT32_MAX);
    if (!count)
        return ERR_UNKNOWN_SUB_OPTION;
    options.threadCount =
        std::min({*count != 0 ? static_cast<VXUINT32>(*count) : kDefaultThreads, vxGetCPUCount(), kMaxThreads});
    return 0;
}

/// Recipients and signers are looked up as their options come, so the engine's waits on servers follow at once.
template <auto Handler>
VXUINT32 applyingTimeout(ZipOptions& options, const char* value)
{
    const VXUINT32 status = Handler(options, value);
    vxSetNetworkTimeout(options.getOptInt32(VX_OPT_TIMEOUT));
    return status;
}

VXUINT32 useOneThread(ZipOptions& options, const char*)
{
    options.multiThread = false;
    options.threadCount = vxGetCPUCount();
    return 0;
}

bool differsFrom(const ZipOptions& options, VX_OPTION_ID id, const char* value)
{
    return value && vxNarrow(options.getOptString(id)) != value;
}

VXUINT32 scanForViruses(ZipOptions& options, const char* value)
{
    const bool differs = !options.isOptOn(VX_OPT_SCAN_PROGRAM) || differsFrom(options, VX_OPT_SCAN_PROGRAM, value);
    if (policyAllows(OPT_AVSCAN, options.isLocked(VX_LOCK_VIRUS_SCAN), differs)) {
        ifValue<storeText<VX_OPT_SCAN_PROGRAM>>(options, value);
        options.switchOpt(VX_OPT_SCAN_PROGRAM, true);
    }
    return 0;
}

VXUINT32 setScannerArguments(ZipOptions& options, const char* value)
{
    if (!policyAllows(OPT_AVARGS, options.isLocked(VX_LOCK_VIRUS_SCAN),
                      differsFrom(options, VX_OPT_SCAN_ARGUMENTS, value)))
        return 0;
    return storeText<VX_OPT_SCAN_ARGUMENTS>(options, value);
}

constexpr OptionEntry kEntries[] = {
    {OPT_ALTCONFIG, useAltConfig},
    {OPT_AVARGS, required<setScannerArguments, ERR_UNKNOWN_SUB_OPTION>,
     unlessLocked<VX_LOCK_VIRUS_SCAN, restore<VX_OPT_SCAN_ARGUMENTS>>},
    {OPT_AVSCAN, scanForViruses, unlessLocked<VX_LOCK_VIRUS_SCAN, restore<VX_OPT_SCAN_PROGRAM>>},
    {OPT_LISTCHAR, sequence<required<setCharacter<&ZipOptions::listChar>>, storeListChar>,
     sequence<assign<&ZipOptions::listChar, '@'>, storeListChar>},
    {OPT_LISTFILE, listToFile},
    {OPT_MT, sequence<assign<&ZipOptions::multiThread, true>, ifValue<limitThreads>>, useOneThread},
    {OPT_OPTIONCHAR, required<setCharacter<&ZipOptions::optionChar>>, assign<&ZipOptions::optionChar, '-'>},
    {OPT_PREVIEW, assign<&ZipOptions::preview, true>},
    {OPT_PRIORITY, ifValue<storeNumber<VX_OPT_PRIORITY, kMaxPriority>>, restore<VX_OPT_PRIORITY>},
    {OPT_TIMEOUT,
     applyingTimeout<sequence<restore<VX_OPT_TIMEOUT>, ifValue<storeNumber<VX_OPT_TIMEOUT, VXUINT32_MAX>>>>,
     applyingTimeout<restore<VX_OPT_TIMEOUT>>},
};

} // namespace

constinit const OptionFamily kRunOptions = kEntries;
