#include "BREVIKC/options/SfxLibrary.h"

#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/Configuration.h"
#include "BREVIKC/options/ZipOptions.h"
#include "fs/Descriptor.h"
#include "fs/FileSystem.h"
#include "zip/sfx/ZipSfxLibrary.h"

#include <Arcavel/VXArchiveOptions.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>

namespace {

/// What the first volume must have room for behind the stub.
constexpr VXUINT64 kMinVolumeRoom = 65536;

/// What each user interface has no place for.
constexpr VXUINT32 kBeyondEasyUI = VX_SFX_ENGINE_SHOW_MESSAGES | VX_SFX_ENGINE_LOG_FILE | VX_SFX_ENGINE_PROGRAM_GROUPS |
                                   VX_SFX_ENGINE_REGISTER_EXTENSIONS;
constexpr VXUINT32 kBeyondAutoUI =
    kBeyondEasyUI | VX_SFX_ENGINE_TITLE | VX_SFX_ENGINE_DESTINATION | VX_SFX_ENGINE_RUN_AFTER | VX_SFX_ENGINE_OVERWRITE;

/// The configured flags that reach the options block, by the ability that an engine needs for them.
constexpr std::pair<VX_SFX_ENGINE_FLAGS, VX_SFX_FLAGS> kFlagsByAbility[] = {
    {VX_SFX_ENGINE_LOG_FILE, VX_SFX_FLAG_LOG_FILE},
    {VX_SFX_ENGINE_OVERWRITE, VX_SFX_OVERWRITE_MASK},
    {VX_SFX_ENGINE_SHOW_MESSAGES, VX_SFX_FLAG_SHOW_MESSAGES},
    {VX_SFX_ENGINE_CREATE_FOLDERS, VX_SFX_FLAG_CREATE_FOLDERS},
    {VX_SFX_ENGINE_PROGRAM_GROUPS, VX_SFX_FLAG_PROGRAM_GROUPS},
    {VX_SFX_ENGINE_REGISTER_EXTENSIONS, VX_SFX_FLAG_REGISTER_EXTENSIONS},
};

bool exists(const VXString& fileName)
{
    VXStat stat;
    return !fileName.isEmpty() && g_pFileSystem->getFileStat(stat, fileName);
}

void fitSplitSize(ZipOptions& options, VXArchiveOptions& archive)
{
    const VXUINT64 size = options.getOptInt64(VX_OPT_SEGMENT_SIZE);
    const VXUINT32 ability = size == VX_SEGMENT_SIZE_AUTO ? VX_SFX_ENGINE_SPAN : VX_SFX_ENGINE_SPLIT;
    if (size == VX_SEGMENT_SIZE_NONE || !(options.sfxEngine->getFlags() & ability)) {
        // Spanning onto removable media is only the default; a size is always asked for.
        const bool asked = size != VX_SEGMENT_SIZE_AUTO || options.isOptionSpecified(OPT_SPAN);
        if (size != VX_SEGMENT_SIZE_NONE && asked && !std::exchange(options.sfxWholeWarned, true))
            reportWarning(WARN_SFX_IN_ONE_PIECE, options.sfxEngine->getName());
        archive.setSegmentSize(VX_SEGMENT_SIZE_NONE);
        return;
    }

    const VXUINT64 minimum = options.sfxEngine->getSize() + kMinVolumeRoom;
    if (size >= minimum)
        return;
    VXString number;
    printFormat(L"The specified split size is too small to create a self-extractor.\n"
                L"The split size needs to be at least %1!s! bytes.\nDo you want to use this new value instead?",
                options.getFormatter()->toString(number, minimum));
    if (!getInput().promptYesNo(nullptr, false))
        reportError(ERR_COMPRESSION_ABORTED);
    archive.setSegmentSize(minimum);
}

VXUINT32 abilitiesWith(VXUINT32 abilities, VXCSTR uiType)
{
    if (VXString::compareIgnoreCase(uiType, VX_SFX_UI_AUTO) == 0)
        return abilities & ~kBeyondAutoUI;
    return VXString::compareIgnoreCase(uiType, VX_SFX_UI_EASY) == 0 ? abilities & ~kBeyondEasyUI : abilities;
}

void fillOptionsBlock(const ZipOptions& options, VXZipSfxOptions& block)
{
    const VXSfxOptionData& configured = getSfxOptionData(options);
    VXUINT32 abilities = options.sfxEngine->getFlags();
    if (abilities & VX_SFX_ENGINE_UI_TYPE) {
        block.setUIType(configured.getUIType());
        abilities = abilitiesWith(abilities, configured.getUIType());
    }

    VXUINT16 flags = 0;
    for (const auto& [ability, bits] : kFlagsByAbility) {
        if (abilities & ability)
            flags |= configured.getFlags() & bits;
    }
    if ((abilities & VX_SFX_ENGINE_RUN_AFTER) && configured.getRunAfter()) {
        flags |= VX_SFX_FLAG_RUN_AFTER;
        block.setRunAfter(configured.getRunAfter());
    }
    if ((abilities & VX_SFX_ENGINE_UTF8) && options.fipsFlag)
        flags |= VX_SFX_FLAG_FIPS;
    if (abilities & VX_SFX_ENGINE_TITLE)
        block.setTitle(configured.getTitle());
    if (abilities & VX_SFX_ENGINE_DESTINATION)
        block.setDestination(configured.getDestination());
    block.setProgramGroups(configured.getProgramGroups());
    block.setRegisterExtensions(configured.getRegisterExtensions());
    block.setFlags(flags);
}

/// The library and its password file are read only when a stub is wanted, and what fails there comes back as no
/// stubs at all. So a library that is there but cannot be read ends the run here, with its name and why.
void requireReadable(const VXString& fileName)
{
    const std::string name = vxNarrow(fileName.c_str());
    if (const Descriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC)); !file)
        reportError(ERR_CANNOT_OPEN, (name + " (" + std::strerror(errno) + ")").c_str());
}

} // namespace

VXString getSFXFileName(const ZipOptions& options)
{
    const char* variable = std::getenv("VXSFXSDATA");
    for (const VXString& name :
         {VXString(variable ? variable : ""), getOptionFile(options, OptionFolder::program, OptionFile::sfxLibrary)}) {
        if (exists(name))
            return name;
    }
    return {};
}

void loadSfxLibrary(ZipOptions& options)
{
    options.sfxEngine.release();
    if (options.sfxLibraryWanted && !options.sfxLibrary) {
        if (const VXString fileName = getSFXFileName(options); !fileName.isEmpty()) {
            if (!options.isOptionSpecified(CMD_DEFAULT)) {
                requireReadable(fileName);
                requireReadable(fileName + ZipSfxLibrary::kPasswordFileSuffix);
            }
            options.sfxLibrary = vxCreateZipSfxLibrary(options.session, fileName);
        }
    }

    const VXSfxOptionData& configured = getSfxOptionData(options);
    for (const auto& engine : getSfxTypes(options)) {
        const VXUINT32 id = engine->getID();
        if (id == configured.getEngineID() || (id == configured.getDefaultEngineID() && !options.sfxEngine))
            options.sfxEngine = engine;
    }
}

std::vector<VXPtr<VXZipSfxEngine>> getSfxTypes(const ZipOptions& options)
{
    std::vector<VXPtr<VXZipSfxEngine>> types;
    if (const auto engines = options.sfxLibrary ? options.sfxLibrary->getIterator() : nullptr) {
        while (const VXPtr<VXZipSfxEngine> engine = engines->next()) {
            if (!(engine->getFlags() & VX_SFX_ENGINE_HIDDEN))
                types.push_back(engine);
        }
    }
    return types;
}

VXSfxOptionData& getSfxOptionData(const ZipOptions& options)
{
    return *vx_qi<VXSfxOptionData>(options.optionData);
}

void setupSelfExtractor(ZipOptions& options, VXArchiveOptions& archive)
{
    fitSplitSize(options, archive);
    options.sfxOptions = options.sfxLibrary->getOptions(options.sfxEngine);
    if (options.sfxOptions)
        fillOptionsBlock(options, *options.sfxOptions);
    archive.setSfxEngine(options.sfxEngine, options.sfxOptions);
}
