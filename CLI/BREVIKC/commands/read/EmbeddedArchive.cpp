#include "BREVIKC/commands/read/EmbeddedArchive.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/commands/listeners/ChecksumWatcher.h"
#include "BREVIKC/commands/read/ConsoleStream.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "core/ScopeExit.h"
#include "fs/FileStream.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileName.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXFileWipe.h>

#include <algorithm>
#include <iterator>

namespace {

enum class Outcome {
    notData, ///< The item is a link or a folder.
    failed,
    copied,
};

/// Where the walk over the wrapper puts the inner archive, and how that went.
struct Copy {
    VXStream* target;
    VXString folder; ///< the temporary folder that holds it
    Outcome outcome = Outcome::notData;
};

/// A copy that fills the temporary folder leaves nothing to go on with.
constexpr VXUINT32 kFullFolder[] = {VX_E_FILE_DISK_FULL, VX_E_FILE_QUOTA, VX_E_FILE_TOO_BIG, VX_E_STREAM_FULL};

VXUINT32 onWrapperItem(VXArchiveContext*, VXArchiveItem* item, VX_EXTRACT_PHASE phase, VXStreamPtr& target,
                       VXUINT32 result, void* user)
{
    Copy& copy = *static_cast<Copy*>(user);
    return answerEngine([&] {
        stopIfAborted();
        if (phase == VX_EXTRACT_PHASE_SELECT) {
            // The archive's word is taken for no link: its data would be a name, not the inner archive.
            const bool isData = !item->hasFlag(VX_ITEM_FLAG_FOLDER) && !item->hasFlag(VX_ITEM_FLAG_LINK) &&
                                !(item->getAttributes() & VX_ATTR_HARD_LINK);
            return isData ? VX_S_OK : VX_S_SKIP;
        }
        if (phase == VX_EXTRACT_PHASE_OPEN) {
            target = vxMake<ConsoleStream>(copy.target);
            return VX_S_OK;
        }
        copy.outcome = result == VX_S_OK ? Outcome::copied : Outcome::failed;
        if (std::ranges::find(kFullFolder, result) != std::end(kFullFolder))
            failCommand(ERR_DISK_FULL, copy.folder);
        if (result != VX_S_OK)
            reportWarning(warningOfItemStatus(result), item->getPath());
        return VX_E_CANCEL;
    });
}

/// Copies the wrapper's only item into `target`. The options and names of the command line are meant for the
/// inner archive, so the wrapper is read without them.
Outcome copyInnerArchive(ZipFile& zip, VXStream* target)
{
    const VXPtr<VXItemFilterListener> listener = zip.context()->getFilterListener();
    const ScopeExit restore([&] { zip.context()->setFilterListener(listener); });
    zip.context()->setFilterListener(nullptr);

    const ScopedListener<ChecksumWatcher> checksums(zip.context());
    Copy copy{target, zip.archiveOptions()->getTempPath()};
    zip.archive().extractArchive(zip.context(), onWrapperItem, &copy, VX_EXTRACT_STREAM_CHECKED);
    target->flush();
    // As when it is extracted to a file, the copy is still read: the inner archive's own checks tell what is damaged.
    if (const VXUINT32 damage = checksums->takeFailure())
        reportWarning(warningOfItemStatus(damage), zip.archive().getItem(0, VX_ITEM_FILES_AND_FOLDERS)->getPath());
    return copy.outcome;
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

    // A ZIP read by its local headers is a ZIP all the same.
    const VX_ARCHIVE_TYPE type = vxInnerArchiveType(archive.getArchiveType());
    const VXUINT32 typeBit = 1U << (type == VX_ARCHIVE_TYPE_ZIP_LOCAL ? VX_ARCHIVE_TYPE_ZIP : type);
    if (options.embedded && ((options.embeddedTypes | options.embeddedTypes2) & typeBit))
        return options.embeddedTypes & typeBit;
    printFormat(
        L"This archive contains a single archive file, %1!s!.\nDo you want to process the embedded archive instead",
        name);
    return getInput().promptYesNo(nullptr, false);
}

void processEmbeddedArchive(ZipFile& zip,
                            const std::function<void(const VXString& path, const VXString& shownName)>& process)
{
    const VXString itemName = zip.archive().getItem(0, VX_ITEM_FILES_AND_FOLDERS)->getName();
    const VX_FILE_WIPE wipe = zip.options().getFileWipe();
    // Without a name, so that not even a killed run leaves the inner archive behind, decrypted as it may be.
    const VXStreamPtr inner = vxCreateTempFileStream(zip.archiveOptions()->getTempPath());
    const VXString innerPath = vx_qi<FileStream>(inner)->handlePath();
    bool isWiped = wipe == VX_FILE_WIPE_NONE;
    // Without the context, whose listeners would break the wipe off after an abort.
    const ScopeExit wipeInner([&] {
        zip.closeArchive();
        if (!isWiped)
            vxFileWipeStream(nullptr, nullptr, nullptr, itemName, inner, wipe);
        inner->close();
    });

    const Outcome outcome = copyInnerArchive(zip, inner);
    stopIfAborted();
    if (outcome == Outcome::failed)
        return reportError(ERR_NO_FILES_PROCESSED);
    if (outcome == Outcome::notData)
        return reportError(ERR_INVALID_FORMAT, itemName);

    process(innerPath, itemName);
    zip.closeArchive();
    if (isDisplayed(DISPLAY_DETAIL)) {
        printFinishLine();
        printNewLine();
    }
    if (!isWiped)
        vxFileWipeStream(zip.context(), nullptr, nullptr, itemName, inner, wipe);
    isWiped = true;
}

void nameItemAfterShownName(ZipFile& zip, const VXString& path, const VXString& shownName)
{
    VXDelayArchive& archive = zip.archive();
    if (archive.itemCount(VX_ITEM_FILES_AND_FOLDERS, true) != 1)
        return;
    VXArchiveItem* const item = archive.getItem(0, VX_ITEM_FILES_AND_FOLDERS);
    // A format that stores no name gives its item that of the archive, which here is only a descriptor's number.
    if (VXString(vxFileNameFindName(path)) + L".out" != item->getName())
        return;
    const std::wstring_view name = vxFileNameFindName(shownName);
    const std::size_t dot = name.rfind(L'.');
    const bool hasOwnExtension =
        dot != std::wstring_view::npos && dot > 0 && vxDetectArchiveFileExt(shownName) == zip.type();
    const VXString renamed = hasOwnExtension ? VXString(name.substr(0, dot)) : VXString(name) + L".out";
    archive.renameItem(zip.context(), item, item->getParentFolder(), renamed);
}
