// The options for self-extracting archives.

#include "BREVIKC/options/SfxLibrary.h"
#include "BREVIKC/options/handlers/Families.h"

namespace {

constexpr Keyword kBuiltInTypes[] = {{"NATIVE", VX_SFX_ENGINE_ID_NATIVE}};

constexpr Keyword kOverwriteModes[] = {
    {"PROMPT", VX_SFX_OVERWRITE_PROMPT}, {"ALWAYS", VX_SFX_OVERWRITE_ALWAYS}, {"FRESHEN", VX_SFX_OVERWRITE_FRESHEN},
    {"UPDATE", VX_SFX_OVERWRITE_UPDATE}, {"NEVER", VX_SFX_OVERWRITE_NEVER},
};

enum UIType : VXUINT32 {
    kAutoUI,
    kEasyUI,
    kRegularUI
};

constexpr Keyword kUITypes[] = {{"AUTOSFX", kAutoUI}, {"EASYSFX", kEasyUI}, {"REGULARSFX", kRegularUI}};
constexpr VXCSTR kUITypeIds[] = {VX_SFX_UI_AUTO, VX_SFX_UI_EASY, VX_SFX_UI_REGULAR};

VXUINT32 findEngineId(const ZipOptions& options, const char* name, VXUINT32& id)
{
    if (vxSearchOption(name, kBuiltInTypes, id) == 0)
        return 0;
    KeywordMatcher matcher(name, KeywordMatcher::Mode::subOption);
    for (const auto& engine : getSfxTypes(options)) {
        if (matcher.offer(vxNarrow(engine->getName())))
            id = engine->getID();
    }
    return matcher.status();
}

VXUINT32 chooseEngine(ZipOptions& options, const char* value)
{
    VXUINT32 id = 0;
    if (const VXUINT32 status = findEngineId(options, value, id))
        return status;
    options.sfxEngine = options.sfxLibrary ? options.sfxLibrary->getEngineByID(id) : nullptr;
    if (!options.sfxEngine)
        return ERR_UNKNOWN_SUB_OPTION;
    getSfxOptionData(options).setEngineID(id);
    return 0;
}

VXUINT32 makeSelfExtractor(ZipOptions& options, const char*)
{
    const VXSfxOptionData& configured = getSfxOptionData(options);
    for (const VXUINT32 id : {configured.getEngineID(), configured.getDefaultEngineID()}) {
        if (options.sfxLibrary && !options.sfxEngine)
            options.sfxEngine = options.sfxLibrary->getEngineByID(id);
    }
    if (!options.sfxEngine)
        return ERR_UNKNOWN_SUB_OPTION;
    options.sfx = true;
    return 0;
}

/// Also goes back to the native engine, for a configuration that is about to be saved.
VXUINT32 makePlainArchive(ZipOptions& options, const char*)
{
    const VXUINT32 status = processOption(options, OPT_SFX, "NATIVE");
    options.sfx = false;
    return status;
}

void changeFlags(ZipOptions& options, VXUINT32 set, VXUINT32 clear)
{
    VXSfxOptionData& settings = getSfxOptionData(options);
    settings.setFlags(static_cast<VXUINT16>((settings.getFlags() & ~clear) | set));
}

template <VX_SFX_FLAGS Flag, bool On>
VXUINT32 switchFlag(ZipOptions& options, const char*)
{
    changeFlags(options, On ? VXUINT32{Flag} : 0, Flag);
    return 0;
}

template <void (VXZipSfxOptions::*SetText)(VXCSTR)>
VXUINT32 setText(ZipOptions& options, const char* value)
{
    (getSfxOptionData(options).*SetText)(value ? VXString(value).c_str() : nullptr);
    return 0;
}

VXUINT32 chooseOverwrite(ZipOptions& options, const char* value)
{
    VXUINT32 mode = VX_SFX_OVERWRITE_PROMPT;
    if (const VXUINT32 status = readKeyword(value, kOverwriteModes, mode))
        return status;
    changeFlags(options, mode, VX_SFX_OVERWRITE_MASK);
    return 0;
}

VXUINT32 chooseUIType(ZipOptions& options, const char* value)
{
    UIType type = kEasyUI;
    if (const VXUINT32 status = readKeyword(value, kUITypes, type))
        return status;
    getSfxOptionData(options).setUIType(kUITypeIds[type]);
    return 0;
}

constexpr OptionHandler kSetDestination = setText<&VXZipSfxOptions::setDestination>;
constexpr OptionHandler kSetRunAfter = setText<&VXZipSfxOptions::setRunAfter>;
constexpr OptionHandler kSetTitle = setText<&VXZipSfxOptions::setTitle>;

constexpr OptionEntry kEntries[] = {
    {OPT_NAMESFX, required<assignText<&ZipOptions::sfxName>, ERR_UNKNOWN_SUB_OPTION>},
    {OPT_RUNAFTER, required<kSetRunAfter, ERR_UNKNOWN_SUB_OPTION>,
     sequence<switchFlag<VX_SFX_FLAG_RUN_AFTER, false>, kSetRunAfter>},
    {OPT_SFX, sequence<ifValue<chooseEngine>, makeSelfExtractor>, makePlainArchive},
    {OPT_SFXDESTINATION, required<kSetDestination, ERR_UNKNOWN_SUB_OPTION>, kSetDestination},
    {OPT_SFXDIRECTORIES, switchFlag<VX_SFX_FLAG_CREATE_FOLDERS, true>, switchFlag<VX_SFX_FLAG_CREATE_FOLDERS, false>},
    {OPT_SFXLOGFILE, switchFlag<VX_SFX_FLAG_LOG_FILE, true>, switchFlag<VX_SFX_FLAG_LOG_FILE, false>},
    {OPT_SFXOVERWRITE, chooseOverwrite, chooseOverwrite},
    {OPT_SFXTITLE, required<kSetTitle, ERR_UNKNOWN_SUB_OPTION>, kSetTitle},
    {OPT_SFXUITYPE, chooseUIType, chooseUIType},
};

} // namespace

constinit const OptionFamily kSfxOptions = kEntries;
