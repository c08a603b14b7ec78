#include "BREVIKC/commands/RemoveFiles.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "engine/ArchiveFiles.h"

namespace {

bool wipe(ZipFile& zip, VXCSTR file)
{
    try {
        return vxFileWipe(zip.context(), nullptr, nullptr, file, zip.options().getFileWipe());
    } catch (const VXException&) {
        stopIfAborted();
        return false;
    }
}

} // namespace

void syncFiles(std::span<const VXString> files)
{
    for (const VXString& file : files) {
        vxSyncFile(file);
        vxSyncFolderOf(file);
    }
}

void removeMovedFiles(ZipFile& zip, std::span<const VXString> files, const MayRemove& mayRemove)
{
    zip.closeArchive();
    const bool shown = isDisplayed(DISPLAY_DETAIL);
    if (shown) {
        printFinishLine();
        printFormat(L"\nMoving %1!llu! files...\n", files.size());
    }
    for (const VXString& file : files) {
        stopIfAborted();
        if ((mayRemove && !mayRemove(file)) || !wipe(zip, file))
            reportWarning(WARN_CANNOT_DELETE, file);
    }
    if (shown)
        printLine(L"Move finished");
}
