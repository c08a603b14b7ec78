#include "BREVIKC/options/Configuration.h"

#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/CertificateLookup.h"
#include "BREVIKC/options/Policy.h"
#include "BREVIKC/options/SfxLibrary.h"
#include "BREVIKC/options/handlers/Families.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXNetwork.h>

#include <utility>

#include <sys/stat.h>

namespace {

/// By OptionFile.
constexpr VXCSTR kFileNames[] = {L"brevikc.xml", L"group.xml", L"vxsfxs.dat"};

/// A file that is there and cannot be read (damaged, cut short, empty, not a file) is noted in `unreadable`.
bool loadFrom(const ZipOptions& options, VXCLIOptionData& data, OptionFolder folder, std::vector<VXString>& unreadable)
{
    const VXString path = getOptionFile(options, folder, OptionFile::settings);
    if (data.load(path, 0) == VX_S_OK)
        return true;
    if (struct stat status{}; lstat(vxNarrow(path).c_str(), &status) == 0)
        unreadable.push_back(path);
    return false;
}

/// Empty when the AltConfig file cannot be read, unless this run is to write it.
VXPtr<VXCLIOptionData> readOptionData(const ZipOptions& options, std::vector<VXString>& unreadable)
{
    VXPtr<VXCLIOptionData> data = vxCreateCLIOptionData(options.session);
    if (!options.altConfigFile.isEmpty()) {
        if (data->load(options.altConfigFile, 0) == VX_S_OK)
            return data;
        if (!options.isOptionSpecified(CMD_CONFIGURATION))
            return nullptr;
    }
    if (!loadFrom(options, *data, OptionFolder::home, unreadable) &&
        !loadFrom(options, *data, OptionFolder::program, unreadable))
        data->reset();
    return data;
}

void adopt(ZipOptions& options, VXCLIOptionData* data)
{
    options.optionData = data;
    options.certStoreMgr.reset();
    loadPolicy(options);

    options.listChar = static_cast<char>(data->getChar(VX_CHAR_LIST));
    options.optionChar = static_cast<char>(data->getChar(VX_CHAR_OPTION));
    options.warningGiven = options.isOptOn(VX_OPT_WARNINGS_PROMPT);
    options.errorGiven = options.isOptOn(VX_OPT_WARNINGS_ARE_ERRORS);
    options.ignoreWarningsGiven = options.isOptOn(VX_OPT_WARNINGS_IGNORED);
    options.cryptAlgorithm = options.getOptInt32(options.profileIds().algorithm);
    loadConfiguredPassphrases(options);
}

void applyDisplayMask(ZipOptions& options)
{
    options.displayMask = options.getOptInt32(VX_OPT_DISPLAY_MASK);
}

void applyPaging(const ZipOptions& options)
{
    const VXUINT32 lines = options.getOptInt32(VX_OPT_MORE);
    printSetMore(lines != 0, lines);
}

template <class Enumeration>
void read(const ZipOptions& options, VX_OPTION_ID id, Enumeration& setting)
{
    setting = static_cast<Enumeration>(options.getOptInt32(id));
}

void loadSwitches(ZipOptions& options)
{
    options.encode = options.isOptOn(VX_OPT_ENCODE);
    options.embedded = options.isOptOn(VX_OPT_EMBEDDED);
    options.move = options.isOptOn(VX_OPT_MOVE);
    options.moveArchive = options.isOptOn(VX_OPT_MOVE_ARCHIVE);
    options.passwordGiven = options.isOptOn(VX_OPT_ASK_PASSPHRASE);
    options.archiveExtension = !options.isOptOn(VX_OPT_NO_ARCHIVE_EXTENSION);
    options.autoFix = !options.isOptOn(VX_OPT_NO_FIX);
    options.localeDates = options.isOptOn(VX_OPT_LOCALE);
}

void loadValues(ZipOptions& options)
{
    read(options, VX_OPT_COMMENT_MASK, options.commentMask);
    read(options, VX_OPT_ADD_ALT_STREAMS, options.altStream);
    read(options, VX_OPT_EXTRACT_ALT_STREAMS, options.altStreamMode);
    read(options, VX_OPT_ADD_ATTRIBUTE_MASK, options.attributeMask);
    read(options, VX_OPT_EXTRACT_ATTRIBUTE_MASK, options.permissionMask);
    read(options, VX_OPT_EXTRACT_ATTRIBUTE_ADD, options.permissionAdd);
    if (const auto* filter = options.getOptObject<VXItemFilter>(VX_OPT_ADD_SELECT_FILTER))
        options.fileTypes = filter->getIncludeFileTypes();
    if (options.embedded)
        options.optionData->getEmbedArchiveTypes(options.embeddedTypes, options.embeddedTypes2);
}

template <class... Groups>
void resetGroups(ZipOptions& options)
{
    ((static_cast<Groups&>(options) = Groups()), ...);
}

} // namespace

VXString getOptionFile(const ZipOptions& options, OptionFolder folder, OptionFile file)
{
    VXString path;
    if (folder == OptionFolder::program)
        path = options.session->getPath(VX_SESSION_PATH_PROGRAM_FOLDER);
    else
        g_pFileSystem->getUserDirectory(path);
    if (!path.endsWith(L'/'))
        path += L'/';
    return path + kFileNames[static_cast<std::size_t>(file)];
}

bool loadConfiguration(ZipOptions& options)
{
    std::vector<VXString> unreadable;
    const VXPtr<VXCLIOptionData> data = readOptionData(options, unreadable);
    if (!data)
        return false;
    options.unreadableSettings = std::move(unreadable);
    adopt(options, data);
    applyDisplayMask(options);
    applyPaging(options);
    return true;
}

void resetConfiguration(ZipOptions& options)
{
    resetGroups<ArchiveSettings, SelectionSettings, ItemSettings, SecuritySettings, DeliverySettings>(options);

    const VXPtr<VXCLIOptionData> data = vxCreateCLIOptionData(options.session);
    if (!loadFrom(options, *data, OptionFolder::program, options.unreadableSettings))
        data->reset();
    adopt(options, data);
    if (!options.isOptionMentioned(OPT_SILENT))
        applyDisplayMask(options);
    if (!options.isOptionMentioned(OPT_MORE))
        applyPaging(options);

    reportUnreadableSettings(options);
    data->verifyCertificates();
    options.sfxLibraryWanted = true;
    loadSfxLibrary(options);
}

void reportUnreadableSettings(ZipOptions& options)
{
    for (const VXString& path : std::exchange(options.unreadableSettings, {}))
        reportWarning(WARN_SETTINGS_UNREADABLE, path);
}

void saveConfiguration(ZipOptions& options)
{
    const VXString path = options.altConfigFile.isEmpty()
                              ? getOptionFile(options, OptionFolder::home, OptionFile::settings)
                              : options.altConfigFile;
    if (options.optionData->save(path, 0) != VX_S_OK)
        reportError(ERR_CANNOT_OPEN_FOR_WRITE, path);
    // The file has just been written whole, so what cannot be read of it has been reported as a failure already.
    std::vector<VXString> unreadable;
    if (const VXPtr<VXCLIOptionData> data = readOptionData(options, unreadable))
        adopt(options, data);
}

void loadInternalOptions(ZipOptions& options)
{
    loadSwitches(options);
    loadValues(options);
    loadCommandModes(options);

    // What is about to be reset need not be in order.
    const bool report = !options.isOptionSpecified(CMD_DEFAULT);
    loadConfiguredHeader(options, report);
    vxSetNetworkTimeout(options.getOptInt32(VX_OPT_TIMEOUT));
    loadCertificateStorePKCS11(options);
    loadConfiguredRecipients(options, report);
    loadConfiguredSigners(options, report);
    loadConfiguredMail(options, report);
    loadSfxLibrary(options);
}

void loadCommandModes(ZipOptions& options)
{
    const bool modifies = options.isModifyCommand();
    if (!options.isOptionMentioned(OPT_OVERWRITE)) {
        const bool writes = modifies || options.command == CMD_FIX;
        read(options, writes ? VX_OPT_ADD_OVERWRITE : VX_OPT_EXTRACT_OVERWRITE, options.overwriteMode);
        read(options, VX_OPT_ARCHIVE_EACH_OVERWRITE, options.overwriteMode2);
    }
    if (!options.isOptionMentioned(OPT_TRANSLATE))
        read(options, modifies ? VX_OPT_ADD_EOL : VX_OPT_EXTRACT_EOL, options.eol);
}
