#include "BREVIKC/options/EngineSetup.h"

#include "BREVIKC/options/Configuration.h"
#include "BREVIKC/options/SfxLibrary.h"
#include "BREVIKC/options/ZipOptions.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXCompressStream.h>

namespace {

constexpr VXUINT16 kOpenPGPLevel = 9;
constexpr VXUINT32 kAes256KeyLength = 256;

bool creates(const ZipOptions& options)
{
    return options.isModifyCommand() || options.isCommand({CMD_ENCODE, CMD_SFX});
}

bool extracts(const ZipOptions& options)
{
    return options.isCommand({CMD_CONSOLE, CMD_EXTRACT, CMD_PRINT, CMD_TEST});
}

void setLinkAndFolderFlags(const ZipOptions& options, VXItemOptions& item)
{
    const auto selects = [&](VXUINT32 type) { return (options.fileTypes & type) != 0; };
    VXUINT16 flags = item.getOptionFlags() & ~(VX_ITEM_OPTION_STORE_FOLDERS | VX_ITEM_OPTION_HARD_LINKS);
    if (selects(VX_FILE_TYPE_DIRECTORY))
        flags |= VX_ITEM_OPTION_STORE_FOLDERS;
    if (selects(VX_FILE_TYPE_HARD_LINK) && !(options.getOptInt32(VX_OPT_LINKS) & VX_FILE_TYPE_HARD_LINK))
        flags |= VX_ITEM_OPTION_HARD_LINKS;
    if (!selects(VX_FILE_TYPE_SYMBOLIC_LINK))
        flags &= ~VX_ITEM_OPTION_FOLLOW_SYMLINKS;
    item.setOptionFlags(flags);
}

void setAddMode(ZipOptions& options, VXItemOptions& item)
{
    switch (options.getOptInt32(VX_OPT_ADD_MODE)) {
    case VX_ADD_MODE_INCREMENTAL:
    case VX_ADD_MODE_ARCHIVE:
        options.itemSetupFlag = true;
        [[fallthrough]];
    case VX_ADD_MODE_ALL:
    case VX_ADD_MODE_DIFFERENTIAL:
        item.setProcessMode(VX_PROCESS_MODE_ALL);
        break;
    case VX_ADD_MODE_FRESHEN:
        item.setProcessMode(VX_PROCESS_MODE_FRESHEN);
        break;
    case VX_ADD_MODE_UPDATE:
        item.setProcessMode(VX_PROCESS_MODE_UPDATE);
        break;
    }
}

VXUINT16 getSaveActions(const ZipOptions& options)
{
    // ArchiveEach deletes the sources itself, and only once every archive has been written.
    if (options.preview || options.archiveEach)
        return 0;
    return (options.itemSetupFlag ? VX_SAVE_ACTION_CLEAR_ARCHIVE_BIT : 0) | (options.move ? VX_SAVE_ACTION_DELETE : 0);
}

/// Contingency keys are recipients, which the traditional cipher cannot have.
void admitContingencyKeys(VXItemOptions& item)
{
    VXUINT32 keyLength = 0;
    VXUINT32 flags = 0;
    const VX_ENCRYPT_METHOD method = item.getEncryptMethod(&keyLength, &flags);
    flags |= VX_ENCRYPT_FLAG_CERTIFICATE;
    if (method == VX_ENCRYPT_METHOD_TRADITIONAL)
        item.setEncryptMethod(VX_ENCRYPT_METHOD_AES256, kAes256KeyLength, flags);
    else
        item.setEncryptMethod(method, keyLength, flags);
}

void setupCreation(ZipOptions& options, VXItemOptions& item)
{
    options.optionData->initOptions(nullptr, &item, VX_INIT_CREATE);
    setLinkAndFolderFlags(options, item);
    setAddMode(options, item);
    item.setSaveActions(getSaveActions(options));
    if (options.contingencyKeyCount != 0)
        admitContingencyKeys(item);
}

void preferStreamEngine(VXItemOptions& item)
{
    VXCompressMethod method = item.getCompressMethod();
    if (method.getCapabilities() & VX_COMPRESS_CAN_STREAM_COMPRESS) {
        method.setOptions(method.getOptions() & VX_COMPRESS_OPTION_STREAMING);
        item.setCompressMethod(method);
    }
}

} // namespace

void setupArchiveOptions(ZipOptions& options, VXArchiveOptions& archive)
{
    VXUINT32 mode = options.isPGP() ? VXUINT32{VX_INIT_OPENPGP} : 0;
    if (creates(options))
        mode |= VX_INIT_CREATE;
    else if (extracts(options) || options.isCommand({CMD_VERIFYENCRYPTION, CMD_VIEW}))
        mode |= VX_INIT_EXTRACT;
    options.optionData->initOptions(&archive, nullptr, mode);

    if (auto* threaded = vx_qi<VXArchiveOptions3>(&archive); threaded && options.multiThread)
        threaded->setThreadLimit(options.threadCount);
    if (options.sfx && options.sfxEngine)
        setupSelfExtractor(options, archive);
}

void setupItemOptions(ZipOptions& options, VXItemOptions& item)
{
    if (creates(options))
        setupCreation(options, item);
    else
        options.optionData->initOptions(nullptr, &item, extracts(options) ? VXUINT32{VX_INIT_EXTRACT} : 0);

    loadCommandModes(options);
    item.setOverwrite(options.overwriteMode);
    item.setEOLMode(options.eol);
    if (options.algStream)
        preferStreamEngine(item);
    if (options.isPGP()) {
        item.setCompressMethod(VX_COMPRESS_METHOD_DEFLATE, kOpenPGPLevel, 0);
        item.setCompressProfile(nullptr);
    }
}
