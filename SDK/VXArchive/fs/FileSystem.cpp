// The object itself, and what it knows about single files and about volumes. Folders, places and opening have files
// of their own.

#include "fs/FileSystem.h"

#include "fs/Descriptor.h"
#include "fs/FileStatus.h"
#include "fs/PathText.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileName.h>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <linux/major.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using Links = FileSystem::Links;

std::optional<struct stat> examine(VXCSTR name, Links links)
{
    struct stat status {};
    if (fstatat(AT_FDCWD, vxNarrow(name).c_str(), &status, links == Links::keep ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        return std::nullopt;
    return status;
}

bool isSymbolicLink(VXCSTR name)
{
    const auto status = examine(name, Links::keep);
    return status && S_ISLNK(status->st_mode);
}

/// Leaves only the name in `stat` when there is no `status`.
bool describe(VXStat& stat, VXCSTR path, const std::optional<struct stat>& status)
{
    const VXString entryName(vxFileNameFindName(path));
    VXString linkTarget;
    if (status && S_ISLNK(status->st_mode)) {
        const std::string localPath = vxNarrow(path);
        auto target = readLinkTarget(AT_FDCWD, localPath.c_str());
        if (!target)
            vxRaiseSystemError(path, errno);
        linkTarget = std::move(*target);
    }

    // From here on `path`, which may be one of the record's own texts, is no longer needed.
    stat.setUsageMask(VX_STAT_NONE);
    stat.setName(entryName);
    if (!status)
        return false;
    stat = *status;
    stat.setLinkName(linkTarget);
    markIfHidden(stat, entryName);
    return true;
}

} // namespace

const VXPtr<FileSystem> g_pFileSystem = FileSystem::create();

VXFileSystemPtr vxCreateFileSystem()
{
    return FileSystem::create();
}

VXUINT32 vxForEachAltStream(VXFileSystem*, VXCSTR fileName, VXAltStreamListener*)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER, "szFileName == __null");
    return VX_S_OK;
}

VXPtr<FileSystem> FileSystem::create()
{
    // Reading the mask changes it for a moment, so it is read for the first object, before any thread runs.
    getCreationMask();
    return vxMake<FileSystem>();
}

VXUINT32 FileSystem::getCreationMask()
{
    static const mode_t mask = [] {
        const mode_t current = umask(0);
        umask(current);
        return current;
    }();
    return mask;
}

VXUINT32 FileSystem::lookupError(VXUINT32 systemError)
{
    return vxLookupError(systemError);
}

VXBOOL FileSystem::deleteFile(VXCSTR fileName)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER, "!fileName");
    return unlink(vxNarrow(fileName).c_str()) == 0;
}

VXBOOL FileSystem::moveFile(VXCSTR from, VXCSTR to)
{
    VX_RAISE_IF(!from || !to, VX_E_INVALID_PARAMETER, "!from || !to");
    const std::string localFrom = vxNarrow(from);
    const std::string localTo = vxNarrow(to);
    if (rename(localFrom.c_str(), localTo.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        vxRaiseSystemError(from, errno);
    return false;
}

VXBOOL FileSystem::syncParentFolder(VXCSTR fileName)
{
    const std::wstring folderName = std::wstring(folderPartOf(vxView(fileName))) + L'.';
    const Descriptor folder(::open(vxNarrow(folderName.c_str()).c_str(), O_RDONLY | O_CLOEXEC));
    return !folder || fsync(folder.get()) == 0 || errno == EINVAL;
}

int FileSystem::refusalToReplace(VXCSTR fileName)
{
    struct stat file {};
    std::string name = vxNarrow(fileName);
    if (stat(name.c_str(), &file) != 0)
        return errno == ENOENT ? 0 : errno;
    if (char* const resolved = realpath(name.c_str(), nullptr)) {
        name = resolved;
        std::free(resolved);
    }
    const size_t slash = name.rfind('/');
    const std::string folderName = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    struct stat folder {};
    if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0 ||
        faccessat(AT_FDCWD, folderName.c_str(), W_OK | X_OK, AT_EACCESS) != 0 || stat(folderName.c_str(), &folder) != 0)
        return errno;
    const uid_t user = geteuid();
    const bool mayRename = !(folder.st_mode & S_ISVTX) || user == 0 || file.st_uid == user || folder.st_uid == user;
    return mayRename ? 0 : EPERM;
}

VXBOOL FileSystem::getFileAttributes(VXUINT32& attributes, VXCSTR fileName)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER, "!fileName");
    const auto status = examine(fileName, Links::keep);
    if (!status)
        return false;
    VXStat stat(*status);
    markIfHidden(stat, vxFileNameFindName(fileName));
    attributes = stat.getAttributes();
    return true;
}

void FileSystem::setFileAttributes(VXCSTR fileName, VXUINT32 mode, VXUINT32 flags)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER, "fileName == __null");
    const bool isLink = S_ISLNK(mode) || ((flags & VX_SET_STAT_NO_FOLLOW) && isSymbolicLink(fileName));
    if (const int error = StatusTarget(fileName, isLink).applyPermissions(mode, flags))
        vxRaiseSystemError(fileName, error);
}

VXBOOL FileSystem::getFileStat(VXStat& stat, VXCSTR fileName, VXStat* linkStat)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER, "fileName == __null");
    const auto entry = examine(fileName, Links::keep);
    const bool isLink = entry && S_ISLNK(entry->st_mode);
    const auto target = isLink ? examine(fileName, Links::follow) : entry;
    if (target && linkStat) {
        linkStat->setUsageMask(VX_STAT_NONE);
        if (isLink) {
            describe(*linkStat, fileName, entry);
            linkStat->setSize(VXStat(*target).getSize());
        }
    }
    return describe(stat, fileName, target);
}

VXBOOL FileSystem::getEntryStat(VXStat& stat, VXCSTR fileName)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER, "fileName == __null");
    return describe(stat, fileName, examine(fileName, Links::keep));
}

std::optional<VXFileIdentity> FileSystem::getFileIdentity(VXCSTR fileName, Links links)
{
    const auto status = examine(fileName, links);
    return status ? std::optional(identityOf(*status)) : std::nullopt;
}

void FileSystem::setFileStat(VXCSTR fileName, const VXStat& stat, VXUINT32 flags)
{
    applyFileStat(fileName, stat, flags);
}

std::optional<ModeNotKept> FileSystem::applyFileStat(VXCSTR fileName, const VXStat& stat, VXUINT32 flags)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER, "fileName == __null");
    const bool isLink = S_ISLNK(stat.getMode()) || ((flags & VX_SET_STAT_NO_FOLLOW) && isSymbolicLink(fileName));
    return StatusTarget(fileName, isLink).apply(stat, flags);
}

VXUINT32 FileSystem::forEachAltStream(VXCSTR fileName, VXAltStreamListener* listener)
{
    return vxForEachAltStream(this, fileName, listener);
}

VXBOOL FileSystem::getFreeSpace(VXCSTR name, VXUINT64& freeBytes)
{
    freeBytes = 0;
    const std::string localName = vxNarrow(name);
    struct statvfs volume {};
    if (statvfs(localName.c_str(), &volume) != 0)
        vxRaiseSystemError(name, errno);
    return !__builtin_mul_overflow(volume.f_frsize, volume.f_bavail, &freeBytes) && freeBytes != 0;
}

VX_DRIVE_TYPE FileSystem::getDriveType(VXCSTR root)
{
    VX_RAISE_IF(!root, VX_E_INVALID_PARAMETER, "!root");
    const auto status = examine(root, Links::follow);
    return status ? classifyDrive(status->st_mode, status->st_rdev) : VX_DRIVE_UNKNOWN;
}

VX_DRIVE_TYPE FileSystem::classifyDrive(mode_t mode, dev_t device)
{
    if (!S_ISBLK(mode))
        return VX_DRIVE_UNKNOWN;
    switch (major(device)) {
    case FLOPPY_MAJOR:
        return VX_DRIVE_REMOVABLE;
    case SCSI_CDROM_MAJOR:
        return VX_DRIVE_CDROM;
    default:
        return VX_DRIVE_FIXED;
    }
}

void FileSystem::getVolumeLabel(VXString&, VXCSTR root)
{
    VX_RAISE_IF(!root, VX_E_INVALID_PARAMETER, "root == __null");
    vxRaise(VX_E_GENERAL);
}

void FileSystem::setVolumeLabel(VXCSTR root, VXCSTR)
{
    VX_RAISE_IF(!root, VX_E_INVALID_PARAMETER, "root == __null");
    vxRaise(VX_E_GENERAL);
}
