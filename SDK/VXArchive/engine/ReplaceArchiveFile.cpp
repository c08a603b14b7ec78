#include "engine/ReplaceArchiveFile.h"

#include "core/ScopeExit.h"
#include "engine/ArchiveFiles.h"
#include "fs/ChangeLock.h"
#include "fs/FileStream.h"
#include "fs/FileSystem.h"
#include "streams/ProgressStream.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileException.h>

namespace {

/// False when the two lie on different file systems.
bool renameOver(VXCSTR from, VXCSTR archiveName)
{
    try {
        return g_pFileSystem->moveFile(from, archiveName);
    } catch (const VXFileException& failure) {
        vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName, failure.getSystemError());
    }
}

void copyCompletely(VXArchiveContext* context, VXArchiveRootFolder* archive, VXStream& source, FileStream& copy,
                    const VXStat* stat)
{
    VXStat sourceStat;
    source.getStat(&sourceStat);
    source.seek(0, VX_SEEK_DIR_BEGIN);

    const ProgressStreamPtr progress = ProgressStream::create(context, archive);
    progress->reset(&copy, nullptr, VX_PROGRESS_WRITE, sourceStat.getSize(), nullptr);
    VXUINT64 written = 0;
    source.copyTo(progress, VX_COPY_ALL, nullptr, &written);
    VX_RAISE_IF(written != sourceStat.getSize(), VX_E_STREAM_FULL);
    progress->close();

    copy.setFileStat(stat ? *stat : sourceStat, VX_SET_STAT_IGNORE_UMASK);
    copy.sync();
}

/// What a copy that failed gives as its cause: the system's error where there is one.
VXUINT32 systemErrorOf(const VXException& failure)
{
    const auto* file = dynamic_cast<const VXFileException*>(&failure);
    return file ? file->getSystemError() : 0;
}

/// Copies `source` to a file beside the archive that has no name until it is complete, and renames that over the
/// archive. A copy that fails leaves nothing beside the archive and raises VX_E_ARCHIVE_CANNOT_MOVE_TEMP with its
/// cause, naming `keptAs()`, where the new archive stays.
template <class KeptAs>
void copyOver(VXArchiveContext* context, VXArchiveRootFolder* archive, VXStream& source, VXCSTR archiveName,
              const VXStat* stat, const KeptAs& keptAs)
{
    VXUINT32 status = VX_S_OK;
    const VXPtr<FileStream> sibling = vx_qi<FileStream>(FileStream::createNamelessSibling(archiveName, &status));
    if (!sibling)
        vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName);
    // Where the system cannot make a file without a name, the copy has one from the start.
    ScopeExit removeSibling([&] {
        if (!sibling->isNameless() && !sibling->getFileName().isEmpty())
            g_pFileSystem->deleteFile(sibling->getFileName());
    });

    try {
        copyCompletely(context, archive, source, *sibling, stat);
        sibling->takeName();
        sibling->close();
    } catch (const VXException& failure) {
        if (failure.getStatus() == VX_E_ABORT)
            throw;
        vxRaiseFile(VX_E_ARCHIVE_CANNOT_MOVE_TEMP, keptAs(), systemErrorOf(failure));
    }
    ChangeLock::holdReplacement(archiveName, sibling->getFileName());
    if (!renameOver(sibling->getFileName(), archiveName))
        vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName);
    removeSibling.dismiss();
}

/// Once it has lost its name, the old archive can be reached only through a stream. Empty when there is none.
VXStreamPtr openForWiping(VXCSTR archiveName)
{
    VXUINT32 status = VX_S_OK;
    VXStreamPtr old = FileStream::create(archiveName, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_OPEN_EXISTING, &status);
    if (!old && status != VX_E_FILE_NOT_FOUND)
        vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName);
    return old;
}

void createParentFolder(std::wstring_view path)
{
    if (const size_t slash = path.rfind(L'/'); slash != path.npos && slash > 0)
        g_pFileSystem->createFolder(VXString(path.substr(0, slash)));
}

} // namespace

VXBOOL vxReplaceArchiveFile(VXArchiveContext* context, VXArchiveRootFolder* archive, VXCSTR archiveName,
                            VXCSTR tempName, const VXStat* stat, VX_FILE_WIPE fileWipe, VXUINT32)
{
    VX_RAISE_IF(!archiveName || !tempName, VX_E_INVALID_PARAMETER, "szArchive == __null");
    const bool wipes = fileWipe != VX_FILE_WIPE_NONE;
    const VXStreamPtr oldArchive = wipes ? openForWiping(archiveName) : VXStreamPtr();
    createParentFolder(archiveName);

    vxSyncFile(tempName);
    ChangeLock::holdReplacement(archiveName, tempName);
    const bool renamed = renameOver(tempName, archiveName);
    if (!renamed) {
        const VXStreamPtr source = FileStream::create(tempName, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING);
        copyOver(context, archive, *source, archiveName, stat, [tempName] { return tempName; });
    }
    const ScopeExit removeTemp([&] {
        if (!renamed)
            g_pFileSystem->deleteFile(tempName);
    });

    // Until the rename is on disk, a crash would bring the old archive back, so that must stay intact.
    vxSyncFolderOf(archiveName);
    if (oldArchive)
        vxFileWipeStream(context, archive, nullptr, archiveName, oldArchive, fileWipe);
    if (wipes && !renamed)
        vxFileWipe(context, archive, nullptr, tempName, fileWipe);
    return true;
}

void vxReplaceArchiveFileBy(VXArchiveContext* context, VXArchiveRootFolder* archive, VXCSTR archiveName,
                            FileStream& temp, VX_FILE_WIPE fileWipe)
{
    VX_RAISE_IF(!archiveName, VX_E_INVALID_PARAMETER, "szArchive == __null");
    const bool wipes = fileWipe != VX_FILE_WIPE_NONE;
    const VXStreamPtr oldArchive = wipes ? openForWiping(archiveName) : VXStreamPtr();
    createParentFolder(archiveName);

    // Synced while it has no name, it has one beside the archive only for as long as it takes to rename it there;
    // so it is held before it has one.
    temp.sync();
    ChangeLock::holdReplacement(archiveName, temp.isNameless() ? temp.handlePath() : temp.getFileName());
    bool renamed = false;
    bool linked = false;
    try {
        // Where no file has the archive's name yet, the new one takes it in a single step.
        linked = temp.isNameless() && temp.takeFreeName(archiveName);
        renamed = linked || temp.takeNameBeside(archiveName);
    } catch (const VXFileException& failure) {
        vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName, failure.getSystemError());
    }
    if (renamed && !linked) {
        ScopeExit removeName([&] { g_pFileSystem->deleteFile(temp.getFileName()); });
        if (!renameOver(temp.getFileName(), archiveName))
            vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName);
        removeName.dismiss();
    } else if (!renamed) {
        // On another file system. Only a copy that failed gives the new archive a name where it was made.
        copyOver(context, archive, temp, archiveName, nullptr, [&temp] {
            temp.takeName();
            return temp.getFileName().c_str();
        });
    }

    vxSyncFolderOf(archiveName);
    if (oldArchive)
        vxFileWipeStream(context, archive, nullptr, archiveName, oldArchive, fileWipe);
    if (wipes && !renamed)
        vxFileWipeStream(context, archive, nullptr, archiveName, &temp, fileWipe);
}
