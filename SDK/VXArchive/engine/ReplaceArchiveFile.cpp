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

void copyCompletely(VXArchiveContext* context, VXArchiveRootFolder* archive, VXCSTR tempName, FileStream& copy,
                    const VXStat* stat)
{
    const VXStreamPtr source = FileStream::create(tempName, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING);
    VXStat sourceStat;
    source->getStat(&sourceStat);

    const ProgressStreamPtr progress = ProgressStream::create(context, archive);
    progress->reset(&copy, nullptr, VX_PROGRESS_WRITE, sourceStat.getSize(), nullptr);
    VXUINT64 written = 0;
    source->copyTo(progress, VX_COPY_ALL, nullptr, &written);
    VX_RAISE_IF(written != sourceStat.getSize(), VX_E_STREAM_FULL);
    progress->close();

    copy.setFileStat(stat ? *stat : sourceStat, VX_SET_STAT_IGNORE_UMASK);
    copy.sync();
    copy.close();
}

/// Copies to a private file beside the archive first, which can then be renamed.
void copyOver(VXArchiveContext* context, VXArchiveRootFolder* archive, VXCSTR tempName, VXCSTR archiveName,
              const VXStat* stat)
{
    VXUINT32 status = VX_S_OK;
    const VXPtr<FileStream> sibling = vx_qi<FileStream>(FileStream::createSibling(archiveName, &status));
    if (!sibling)
        vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName);
    ScopeExit removeSibling([&] { g_pFileSystem->deleteFile(sibling->getFileName()); });

    try {
        copyCompletely(context, archive, tempName, *sibling, stat);
    } catch (const VXException& failure) {
        if (failure.getStatus() == VX_E_ABORT)
            throw;
        vxRaiseFile(VX_E_ARCHIVE_CANNOT_MOVE_TEMP, tempName);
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
    if (!renamed)
        copyOver(context, archive, tempName, archiveName, stat);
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
