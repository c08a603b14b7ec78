#include "engine/ReplaceArchiveFile.h"

#include "core/ScopeExit.h"
#include "engine/ArchiveFiles.h"
#include "fs/ChangeLock.h"
#include "fs/Descriptor.h"
#include "fs/FileStream.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "streams/ProgressStream.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileException.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

/// Copies the whole of `source` into `copy`, which then has the permissions, owner and times of `stat`, or else of
/// the source, and is on the disk. Both are asked for their size and mode through the open file, which is all that a
/// file without a name has.
void copyCompletely(VXArchiveContext* context, VXArchiveRootFolder* archive, FileStream& source, FileStream& copy,
                    const VXStat* stat)
{
    VXStat sourceStat;
    sourceStat = source.status();
    source.seek(0, VX_SEEK_DIR_BEGIN);

    const ProgressStreamPtr progress = ProgressStream::create(context, archive);
    progress->reset(&copy, nullptr, VX_PROGRESS_WRITE, sourceStat.getSize(), nullptr);
    VXUINT64 written = 0;
    source.copyTo(progress, VX_COPY_ALL, nullptr, &written);
    VX_RAISE_IF(written != sourceStat.getSize(), VX_E_STREAM_FULL, "written != size");
    progress->close();

    copy.setFileStat(stat ? *stat : sourceStat, VX_SET_STAT_IGNORE_UMASK);
    copy.sync();
}

/// The groups that a new file in the archive's place may take, the first that the user may give: the old archive's,
/// then that of a folder with the set-group-ID bit, which every file made there takes.
std::array<std::optional<gid_t>, 2> groupsOfPlace(VXCSTR archiveName)
{
    const std::string name = vxNarrow(archiveName);
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    std::array<std::optional<gid_t>, 2> groups;
    struct stat status {};
    if (stat(name.c_str(), &status) == 0)
        groups[0] = status.st_gid;
    if (stat(folder.c_str(), &status) == 0 && (status.st_mode & S_ISGID))
        groups[1] = status.st_gid;
    return groups;
}

/// Gives the open file that is to take the archive's name the group of its place, where the user may give it, since
/// one made elsewhere, in the temporary folder, has the user's own: those who share the archive through its group
/// keep it. Whatever the system refuses leaves the file's group as it is.
void takeGroupOfPlace(int descriptor, VXCSTR archiveName)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return;
    for (const std::optional<gid_t> group : groupsOfPlace(archiveName)) {
        if (group && (*group == status.st_gid || fchown(descriptor, static_cast<uid_t>(-1), *group) == 0))
            return;
    }
}

/// The same for a file that is reached by its name.
void takeGroupOfPlace(VXCSTR fileName, VXCSTR archiveName)
{
    const Descriptor file(open(vxNarrow(fileName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file)
        takeGroupOfPlace(file.get(), archiveName);
}

/// What a copy that failed gives as its cause: the system's error where there is one.
VXUINT32 systemErrorOf(const VXException& failure)
{
    const auto* file = dynamic_cast<const VXFileException*>(&failure);
    return file ? file->getSystemError() : 0;
}

/// On one file system: `file`, which has no name, takes the archive's name in one step where no file has it, or else
/// a private name beside it that is renamed over the archive at once; so it has a name of its own only for as long as
/// that takes. False, and still without a name, where the archive lies on another file system. Only the system can
/// tell that, by refusing the name: the device numbers of a file and of its folder differ on an overlay whose upper
/// layer is a file system of its own, though the file takes a name there, and agree across two bind mounts of one
/// file system, though it takes none.
bool replaceOnOneFileSystem(VXCSTR archiveName, FileStream& file)
{
    takeGroupOfPlace(file.descriptor(), archiveName);
    // Held before it has a name, so that nobody slips in between.
    ChangeLock::holdReplacement(archiveName, file.handlePath());
    int error = file.takeName(archiveName);
    if (error == 0)
        return true;
    if (error == EEXIST)
        error = file.takeNameBeside(archiveName);
    if (error == EXDEV)
        return false;
    if (error != 0)
        vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName, error);
    ScopeExit removeName([&] { g_pFileSystem->deleteFile(file.getFileName()); });
    if (!renameOver(file.getFileName(), archiveName))
        vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName, EXDEV);
    removeName.dismiss();
    return true;
}

/// Across file systems: copies `source` to a file beside the archive that has no name until it is complete, and puts
/// that in the archive's place. A copy that fails leaves nothing beside the archive, and raises its cause naming the
/// archive, such as a full disk there.
void replaceAcross(VXArchiveContext* context, VXArchiveRootFolder* archive, FileStream& source, VXCSTR archiveName,
                   const VXStat* stat)
{
    VXPtr<FileStream> copy;
    try {
        copy = vx_qi<FileStream>(FileStream::createNamelessSibling(archiveName));
    } catch (const VXFileException& failure) {
        vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName, failure.getSystemError());
    }
    ScopeExit removeCopy([&] { copy->discard(); });
    try {
        copyCompletely(context, archive, source, *copy, stat);
    } catch (const VXException& failure) {
        // The old archive is as it was, so the new one is given up: kept where it was made, it would fill the
        // temporary folder anew at every try.
        if (const VXUINT32 cause = systemErrorOf(failure); cause != 0 && failure.getStatus() != VX_E_ABORT)
            vxRaiseSystemError(archiveName, static_cast<int>(cause));
        throw;
    }
    if (copy->nameless()) {
        if (!replaceOnOneFileSystem(archiveName, *copy))
            vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName, EXDEV);
    } else {
        // Where the system cannot make a file without a name, the copy has had one from the start.
        takeGroupOfPlace(copy->descriptor(), archiveName);
        copy->close();
        ChangeLock::holdReplacement(archiveName, copy->getFileName());
        if (!renameOver(copy->getFileName(), archiveName))
            vxRaiseFile(VX_E_FILE_CANNOT_DELETE, archiveName, EXDEV);
    }
    removeCopy.dismiss();
    copy->close();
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

    takeGroupOfPlace(tempName, archiveName);
    vxSyncFile(tempName);
    ChangeLock::holdReplacement(archiveName, tempName);
    const bool renamed = renameOver(tempName, archiveName);
    if (!renamed) {
        const VXStreamPtr source = FileStream::create(tempName, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING);
        replaceAcross(context, archive, *vx_qi<FileStream>(source), archiveName, stat);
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
    VX_RAISE_IF(!archiveName || !temp.nameless(), VX_E_INVALID_PARAMETER, "!szArchive || !temp.nameless()");
    const bool wipes = fileWipe != VX_FILE_WIPE_NONE;
    const VXStreamPtr oldArchive = wipes ? openForWiping(archiveName) : VXStreamPtr();
    createParentFolder(archiveName);

    temp.sync();
    const bool renamed = replaceOnOneFileSystem(archiveName, temp);
    if (!renamed)
        replaceAcross(context, archive, temp, archiveName, nullptr);

    vxSyncFolderOf(archiveName);
    if (oldArchive)
        vxFileWipeStream(context, archive, nullptr, archiveName, oldArchive, fileWipe);
    if (wipes && !renamed)
        vxFileWipeStream(context, archive, nullptr, archiveName, &temp, fileWipe);
}
