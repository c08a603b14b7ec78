/*
 * Deletes the sources of a move in removeMovedFilesExcept, to which removeMovedFiles hands its
 * yes-or-no test in the form of a reason. The archive is closed first, then each file in turn is
 * judged and either wiped or kept. A refusal and a failed wipe both end in a warning, and the loop
 * goes on to the next file.
 */
#include "BREVIKC/commands/RemoveFiles.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/CodeTable.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "engine/ArchiveFiles.h"
#include "fs/FileSystem.h"
#include "fs/WipedNames.h"

#include <cerrno>
#include <optional>

namespace {

/// VX_S_OK once the file is gone.
VXUINT32 wipe(ZipFile& zip, VXCSTR file, VX_FILE_WIPE strength)
{
    try {
        if (vxFileWipe(zip.context(), nullptr, nullptr, file, strength))
            return VX_S_OK;
        const VXUINT32 status = FileSystem::lookupError(errno);
        // errno may map to VX_S_OK although the wipe has failed; passing that on would make the
        // caller count the file as gone.
        return status != VX_S_OK ? status : VX_E_FAIL;
    } catch (const VXException& failure) {
        stopIfAborted();
        return failure.getStatus();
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

void removeMovedFiles(ZipFile& zip, std::span<const VXString> files, const MayRemove& mayRemove, VXCSTR changed)
{
    // An unset mayRemove lets every file go. The text in changed must not be empty, since an empty
    // reason means removal.
    removeMovedFilesExcept(zip, files, [&](const VXString& file) {
        return !mayRemove || mayRemove(file) ? VXString() : VXString(changed);
    });
}

void removeMovedFilesExcept(ZipFile& zip, std::span<const VXString> files, const WhyKept& whyKept)
{
    zip.closeArchive();
    const bool shown = isDisplayed(DISPLAY_DETAIL);
    if (shown) {
        printFinishLine();
        printFormat(L"\nMoving %1!llu! files...\n", files.size());
    }
    const VX_FILE_WIPE strength = zip.options().getFileWipe();
    std::optional<WipedNames> names;
    if (strength != VX_FILE_WIPE_NONE)
        names.emplace(files);
    VXUINT64 kept = 0;
    for (const VXString& file : files) {
        stopIfAborted();
        // Asked just before the wipe of this very file, so that a change made while earlier files
        // were being wiped still counts.
        const VXString why = whyKept(file);
        const bool mayGo = why.isEmpty();
        if (names && !mayGo)
            names->passOver(file);
        const VXUINT32 status =
            mayGo ? wipe(zip, file, names ? names->strengthFor(file, strength) : strength) : VX_S_OK;
        if (mayGo && status == VX_S_OK)
            continue;
        ++kept;
        reportWarning(WARN_CANNOT_DELETE, file + L" (" + (mayGo ? VXString(describeKeptSource(status)) : why) + L")");
    }
    if (shown && kept == 0)
        printLine(L"Move finished");
    else if (shown)
        printFormat(L"Move finished; files left in place: %1!llu!\n", kept);
}
