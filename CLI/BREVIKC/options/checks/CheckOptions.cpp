#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/FilterLimits.h"
#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/Owner.h"
#include "BREVIKC/options/Validation.h"
#include "BREVIKC/options/ZipOptions.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXLocale.h>

namespace {

constexpr VXUINT32 kEveryFileType = 0xFFFF;

/// The methods that came after the format that 204 keeps to.
constexpr std::pair<VX_COMPRESS_METHOD, OptionId> kModernMethods[] = {
    {VX_COMPRESS_METHOD_BZIP2, OPT_BZIP2},
    {VX_COMPRESS_METHOD_DEFLATE64, OPT_DEFLATE64},
    {VX_COMPRESS_METHOD_BXL_IMPLODE, OPT_BXLIMPLODE},
    {VX_COMPRESS_METHOD_LZMA, OPT_LZMA},
    {VX_COMPRESS_METHOD_PPMD, OPT_PPMD},
};

void refuseIf(bool conflicts, MessageId error, OptionId option)
{
    if (conflicts)
        reportError(error, getOptionName(option));
}

bool encrypts(const ZipOptions& options)
{
    return options.isOptOn(options.profileIds().algorithm);
}

bool extractsItems(const ZipOptions& options)
{
    return options.isCommand({CMD_CONSOLE, CMD_EXTRACT, CMD_MESSAGEDIGEST, CMD_PRINT, CMD_TEST});
}

void checkMail(ZipOptions& options)
{
    const bool hasAddressees =
        !options.mailToList.empty() || (options.getOptInt32(VX_OPT_MAIL_OPTIONS) & MAIL_TO_RECIPIENTS);
    const bool asked = options.isOptionSpecified(OPT_MAILTO) && hasAddressees;
    options.mailArchive = asked && options.getOptString(VX_OPT_MAIL_FROM) && options.getOptString(VX_OPT_MAIL_SERVER);
    if (!options.mailArchive &&
        (asked || options.isOptionSpecified(OPT_MAILFROM) || options.isOptionSpecified(OPT_MAILSERVER)))
        reportWarning(WARN_MAIL_INCOMPLETE);
}

void refuseStrongEncryption(const ZipOptions& options, MessageId error)
{
    const ProfileIds& ids = options.profileIds();
    refuseIf(options.isOptOn(ids.toRecipients), error, OPT_RECIPIENT);
    refuseIf(options.getOptInt32(ids.algorithm) > VX_ENCRYPT_METHOD_TRADITIONAL, error, OPT_CRYPTALGORITHM);
}

void checkLegacyFormat(ZipOptions& options)
{
    refuseIf(options.getOptInt32(VX_OPT_FIPS_MODE) != VX_FIPS_MODE_OFF, ERR_LEGACY_CONFLICT, OPT_FIPSMODE);
    if (const auto* profile = options.getOptObject<VXCompressProfile>(VX_OPT_COMPRESS_PROFILE)) {
        for (const auto& [method, option] : kModernMethods)
            refuseIf(profile->getCompressMethod().getMethodID() == method, ERR_LEGACY_CONFLICT, option);
    }
    if (encrypts(options)) {
        refuseIf(options.isOptOn(VX_OPT_ENCRYPT_DIRECTORY), ERR_LEGACY_CONFLICT, OPT_CD);
        refuseStrongEncryption(options, ERR_LEGACY_CONFLICT);
    }
    refuseIf(options.isOptionSpecified(OPT_UTF8), ERR_LEGACY_CONFLICT, OPT_UTF8);
    options.setOptInt32(VX_OPT_UTF8_NAMES, false);
    refuseIf(options.isOptOn(VX_OPT_COMPRESS_DIRECTORY), ERR_LEGACY_CONFLICT, OPT_CD);
}

bool usesAEx(const ZipOptions& options)
{
    const VXUINT32 algorithm = options.getOptInt32(VX_OPT_ENCRYPT_ALGORITHM);
    return !options.isPGP() && encrypts(options) &&
           (algorithm == VX_ENCRYPT_METHOD_AE1 || algorithm == VX_ENCRYPT_METHOD_AE2);
}

void checkAEx(const ZipOptions& options)
{
    if (options.getOptInt32(VX_OPT_FIPS_MODE) != VX_FIPS_MODE_OFF)
        reportError(ERR_FIPS_ENCRYPTION);
    refuseIf(options.isOptOn(VX_OPT_ENCRYPT_DIRECTORY), ERR_AEX_CONFLICT, OPT_CD);
    refuseIf(options.isOptOn(VX_OPT_ENCRYPT_TO_RECIPIENTS), ERR_AEX_CONFLICT, OPT_RECIPIENT);
    refuseIf(options.isOptOn(VX_OPT_COMPRESS_DIRECTORY), ERR_AEX_CONFLICT, OPT_CD);
}

void checkSelfExtractor(const ZipOptions& options)
{
    const bool isOld = options.sfxEngine->getVersion() < VX_SFX_VERSION_ENCRYPTED_DIRECTORY;
    refuseIf(isOld && options.isOptOn(VX_OPT_ENCRYPT_DIRECTORY), ERR_SFX_CONFLICT, OPT_CD);
    if (!(options.sfxEngine->getFlags() & VX_SFX_ENGINE_STRONG_ENCRYPTION))
        refuseStrongEncryption(options, ERR_SFX_CONFLICT);
}

void checkFormat(ZipOptions& options)
{
    const bool adds = options.command == CMD_ADD;
    if (adds && options.isOptOn(VX_OPT_LEGACY_COMPATIBLE))
        checkLegacyFormat(options);
    if (adds && usesAEx(options))
        checkAEx(options);
    else if (adds && vxInitLocale())
        options.setOptInt32(VX_OPT_UTF8_NAMES, true);

    const ProfileIds& ids = options.profileIds();
    if (options.getOptInt32(ids.algorithm) == VX_ENCRYPT_METHOD_NONE && options.isOptOn(ids.toRecipients))
        options.setOptInt32(ids.algorithm, VX_ENCRYPT_METHOD_AES256);
    if (adds && options.sfx && options.sfxEngine && encrypts(options))
        checkSelfExtractor(options);
}

void checkTempFolder(const ZipOptions& options)
{
    const VXCSTR folder = options.getOptString(VX_OPT_TEMP_PATH);
    if (options.command != CMD_DEFAULT && VXString::length(folder) != 0 && !g_pFileSystem->isFolder(folder))
        reportWarning(WARN_INVALID_TEMP_FOLDER, folder);
}

/// ListFile alone lists what would be extracted from an archive, or else what would be added.
void settleListFileCommand(ZipOptions& options)
{
    if (hasWildcard(options.archiveName))
        options.fileSpecs.push_back(std::exchange(options.archiveName, {}));
    options.command = options.archiveName.isEmpty() ? CMD_ADD : CMD_EXTRACT;
}

/// Configured patterns add to the command line's; a configured limit holds only where the command line is silent.
void mergeConfiguredFilter(ZipOptions& options, VX_OPTION_ID id)
{
    auto* configured = options.getOptObject<VXItemFilter>(id);
    if (!configured)
        return;

    VXUINT32 overridden = options.filterFlags;
    for (const FilterLimit& limit : kFilterLimits) {
        if (options.isOptionSpecified(limit.option))
            overridden |= limit.usage & ~VX_FILTER_USAGE_PATTERNS;
    }
    mergeLimits(*options.filter, *configured, ~overridden);

    for (VXString& pattern : splitPatterns(options.filter->getIncludePattern()))
        options.fileSpecs.push_back(std::move(pattern));
    options.filter->setIncludePattern(nullptr);
}

void prepareAdding(ZipOptions& options)
{
    mergeConfiguredFilter(options, VX_OPT_ADD_SELECT_FILTER);
    options.setOptInt32(VX_OPT_ADD_ALT_STREAMS, options.altStream);
    options.setOptInt32(VX_OPT_ADD_ATTRIBUTE_MASK, options.attributeMask);
    options.filter->setIncludeFileTypes(options.fileTypes);
    if (options.isOptionMentioned(OPT_PATH))
        options.setOptInt32(VX_OPT_PATH_STORAGE, options.pathMode);
}

void prepareReading(ZipOptions& options)
{
    if (extractsItems(options)) {
        mergeConfiguredFilter(options, VX_OPT_EXTRACT_SELECT_FILTER);
        options.setOptInt32(VX_OPT_EXTRACT_ALT_STREAMS, options.altStreamMode);
        options.setOptInt32(VX_OPT_EXTRACT_ATTRIBUTE_MASK, options.permissionMask);
        options.setOptInt32(VX_OPT_EXTRACT_ATTRIBUTE_ADD, options.permissionAdd);
    }
    options.filter->setIncludeFileTypes(kEveryFileType);
    if (options.isOptionMentioned(OPT_PATH) && options.command != CMD_CONFIGURATION)
        options.setOptInt32(VX_OPT_EXTRACT_PATHS, options.extractsPaths());

    const bool seesWholeArchive = options.isCommand({CMD_CONSOLE, CMD_HEADER, CMD_MESSAGEDIGEST, CMD_PRINT, CMD_SFX,
                                                     CMD_SIGN, CMD_TEST, CMD_VERIFYENCRYPTION, CMD_VIEW});
    if (seesWholeArchive || options.command == CMD_COMMENT)
        options.setOptInt32(VX_OPT_RECURSE, true);
    if (seesWholeArchive || options.command == CMD_EXTRACT)
        options.preview = false;
    if (options.command == CMD_CONSOLE)
        options.setDisplayMask(0, DISPLAY_PROGRESS);

    VXString& destination = options.extractDestination;
    if (!destination.isEmpty() && !destination.findAndReplace(L'\\', L'/').endsWith(L'/'))
        destination += L'/';
}

} // namespace

void checkOptions(ZipOptions& options)
{
    if (options.isOptionSpecified(CMD_CONFIGURATION))
        options.command = CMD_CONFIGURATION;
    checkMail(options);
    checkFormat(options);
    checkTempFolder(options);

    if (options.command == CMD_CONFIGURATION)
        checkConfigOptions(options);
    else if (options.command == CMD_LISTFILE)
        settleListFileCommand(options);

    if (options.command == CMD_ADD)
        prepareAdding(options);
    else
        prepareReading(options);
    if (options.isCommand({CMD_ADD, CMD_EXTRACT}))
        parseOwner(options, vxNarrow(options.getOptString(VX_OPT_OWNER)));
}
