#include "BREVIKC/commands/read/EmbeddedArchive.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/commands/read/Extract.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "core/ScopeExit.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileSearch.h>

#include <sys/stat.h>

namespace {

/// The options and names of the command line are meant for the inner archive, so the wrapper is extracted without.
VXUINT32 extractWrapper(ZipFile& zip, VXCSTR folder)
{
    const OptionId command = std::exchange(zip.options().command, CMD_EXTRACT);
    const VXPtr<VXItemFilterListener> listener = zip.context()->getFilterListener();
    const ScopeExit restore([&] {
        zip.options().command = command;
        zip.context()->setFilterListener(listener);
    });
    zip.context()->setFilterListener(nullptr);

    const VXPtr<VXItemOptions> itemOptions = vxCreateItemOptions(zip.type());
    itemOptions->setAttributeMask(~vxAttributesOfMode(ALLPERMS));
    itemOptions->setAttributeAdd(vxAttributesOfMode(S_IRUSR | S_IWUSR));
    return extractItems(zip, folder, itemOptions, nullptr, 0);
}

/// The archive's word is not taken for what has been extracted: a link could lead anywhere.
std::optional<VXString> findRegularFile(VXCSTR folder)
{
    const VXFileSearchPtr search = vxCreateFileSearch(nullptr);
    search->setRelativePath(folder);
    if (search->find(L"*", 0, nullptr, nullptr) != 1)
        return std::nullopt;
    VXString path;
    search->getFileName(0, path);
    VXStat stat;
    if (!FileSystem::getEntryStat(stat, path) || !S_ISREG(stat.getMode()) || stat.getLinkCount() > 1)
        return std::nullopt;
    return path;
}

} // namespace

bool wantsEmbeddedArchive(ZipFile& zip)
{
    const ZipOptions& options = zip.options();
    VXDelayArchive& archive = zip.archive();
    if (options.command == CMD_VIEW || archive.itemCount(VX_ITEM_FILES_AND_FOLDERS, true) != 1)
        return false;
    const VXCSTR name = archive.getItem(0, VX_ITEM_FILES_AND_FOLDERS)->getName();
    if (vxDetectArchiveFileExt(name) == VX_ARCHIVE_TYPE_UNKNOWN)
        return false;

    const VXUINT32 typeBit = 1U << vxInnerArchiveType(archive.getArchiveType());
    if (options.embedded && ((options.embeddedTypes | options.embeddedTypes2) & typeBit))
        return options.embeddedTypes & typeBit;
    printFormat(
        L"This archive contains a single archive file, %1!s!.\nDo you want to process the embedded archive instead",
        name);
    return getInput().promptYesNo(nullptr, false);
}

void processEmbeddedArchive(ZipFile& zip, const std::function<void(const VXString& path)>& process)
{
    const VXString itemName = zip.archive().getItem(0, VX_ITEM_FILES_AND_FOLDERS)->getName();
    const VX_FILE_WIPE wipe = zip.options().getFileWipe();
    VXString folder;
    g_pFileSystem->createTempFolder(folder, nullptr);
    // Without the context, whose listeners would break the wipe off after an abort.
    const ScopeExit wipeFolder([&] {
        zip.closeArchive();
        vxFileWipe(nullptr, nullptr, nullptr, folder, wipe);
    });

    const VXUINT32 count = extractWrapper(zip, withTrailingSlash(folder));
    stopIfAborted();
    if (count == 0)
        return reportError(ERR_NO_FILES_PROCESSED);
    const std::optional<VXString> path = findRegularFile(folder);
    if (!path)
        return reportError(ERR_INVALID_FORMAT, itemName);

    printNewLine();
    process(*path);
    zip.closeArchive();
    if (isDisplayed(DISPLAY_DETAIL)) {
        printFinishLine();
        printNewLine();
    }
    vxFileWipe(zip.context(), nullptr, nullptr, *path, wipe);
}
