// The section of the settings report on self-extractors.

#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/SfxLibrary.h"
#include "BREVIKC/options/ZipOptions.h"
#include "BREVIKC/options/report/ReportWords.h"

namespace {

constexpr CodeText kOverwriteModes[] = {
    {VX_SFX_OVERWRITE_PROMPT, L"Prompt"},
    {VX_SFX_OVERWRITE_PATCH, L"Patch"},
    {VX_SFX_OVERWRITE_ALWAYS, L"Always Overwrite"},
    {VX_SFX_OVERWRITE_UPDATE, L"Update"},
    {VX_SFX_OVERWRITE_NEVER, L"Never (skip)"},
    {VX_SFX_OVERWRITE_FRESHEN, L"Freshen"},
    {VX_SFX_OVERWRITE_TEST_AND_PATCH, L"Test and Patch"},
    {VX_SFX_OVERWRITE_BACKUP_AND_PATCH, L"Backup and Patch"},
};

constexpr std::pair<VXCSTR, VXCSTR> kUITypes[] = {
    {VX_SFX_UI_REGULAR, L"RegularSFX"},
    {VX_SFX_UI_EASY, L"EasySFX"},
    {VX_SFX_UI_AUTO, L"AutoSFX"},
};

VXCSTR uiTypeName(VXCSTR type)
{
    for (const auto& [id, name] : kUITypes) {
        if (VXString::compareIgnoreCase(type, id) == 0)
            return name;
    }
    return L"(NULL)";
}

void printEntry(const VXString& entry, VXCSTR detail = nullptr)
{
    printLine(L"\t" + entry);
    if (detail)
        printLine(VXString(L"\t\t") + detail);
}

/// Only an options block knows how to show these two lists.
VXPtr<VXZipSfxOptions> blockWithLists(const VXSfxOptionData& configured)
{
    if (!configured.getProgramGroups() && !configured.getRegisterExtensions())
        return nullptr;
    VXPtr<VXZipSfxOptions> block = vxCreateZipSfxOptions();
    block->setFlags(configured.getFlags());
    block->setProgramGroups(configured.getProgramGroups());
    block->setRegisterExtensions(configured.getRegisterExtensions());
    return block;
}

} // namespace

void printSfxSettings(const ZipOptions& options)
{
    const VXSfxOptionData& configured = getSfxOptionData(options);
    const auto state = [&](VX_SFX_FLAGS flag) { return enabledIf(configured.getFlags() & flag); };

    printLine(L"VXSFX Options");
    printColumns(L"\t" + setting(L"Create Folders", state(VX_SFX_FLAG_CREATE_FOLDERS)),
                 setting(L"Display Messages", state(VX_SFX_FLAG_SHOW_MESSAGES)));
    printColumns(L"\t" + setting(OPT_OVERWRITE, nameOf(kOverwriteModes, configured.getFlags() & VX_SFX_OVERWRITE_MASK)),
                 setting(OPT_SFX, options.sfxEngine ? options.sfxEngine->getName() : L"Unavailable"));
    printColumns(L"\t" + setting(OPT_SFXLOGFILE, state(VX_SFX_FLAG_LOG_FILE)),
                 setting(L"Type", uiTypeName(configured.getUIType())));
    printEntry(setting(L"Destination", configured.getDestination()));
    printEntry(setting(L"Title Bar", orElse(configured.getTitle(), kDisabled)));
    printEntry(setting(OPT_RUNAFTER, state(VX_SFX_FLAG_RUN_AFTER)), configured.getRunAfter());

    const VXPtr<VXZipSfxOptions> block = blockWithLists(configured);
    printEntry(setting(L"Program Group", state(VX_SFX_FLAG_PROGRAM_GROUPS)),
               configured.getProgramGroups() ? block->getProgramGroupName() : nullptr);
    printEntry(setting(L"Extensions", state(VX_SFX_FLAG_REGISTER_EXTENSIONS)),
               configured.getRegisterExtensions() ? block->getRegisterExtensionsDisplay() : nullptr);
}
