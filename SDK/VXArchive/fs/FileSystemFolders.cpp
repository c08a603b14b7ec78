// Making and removing folders.

#include "fs/FileSystem.h"

#include "fs/Descriptor.h"
#include "fs/FileStatus.h"
#include "fs/FolderHandle.h"
#include "fs/PathText.h"

#include <Arcavel/VXFileException.h>

#include <cerrno>
#include <vector>

#include <fcntl.h>

namespace {

[[noreturn]] void raiseFor(const std::string& path, int error,
                           std::source_location where = std::source_location::current())
{
    vxRaiseSystemError(VXString(path), error, where);
}

/// Returns 0 when the folder is there afterwards, else the `errno` value. Raises when something else has its name.
int makeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), ACCESSPERMS) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    if (struct stat status{}; stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        raiseFor(path, EEXIST);
    return 0;
}

/// Returns 0 when the folder is there afterwards, else the `errno` value of its first component, which could not be
/// made: that is the cause, not the missing parents of the others.
int makeFolderAndParents(const std::string& path)
{
    std::vector<size_t> missingEnds;
    for (size_t end = path.size(); const int error = makeFolder(path.substr(0, end));) {
        missingEnds.push_back(end);
        end = std::string_view(path).substr(0, end).rfind('/');
        if (end == std::string_view::npos)
            return error;
    }
    for (; !missingEnds.empty(); missingEnds.pop_back()) {
        const std::string folder = path.substr(0, missingEnds.back());
        if (const int error = makeFolder(folder))
            raiseFor(folder, error);
    }
    return 0;
}

FolderHandle openWithoutFollowing(int parent, const char* name, const std::string& path)
{
    Descriptor descriptor(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    FolderHandle folder(descriptor ? fdopendir(descriptor.get()) : nullptr);
    if (!folder)
        raiseFor(path, errno == ELOOP ? ENOTDIR : errno);
    descriptor.release();
    return folder;
}

/// Works through descriptors, so that a folder swapped for a link on the way cannot lead out of the tree.
/// `path` is only for error messages.
void emptyFolder(int parent, const char* name, const std::string& path)
{
    const FolderHandle folder = openWithoutFollowing(parent, name, path);
    const int descriptor = dirfd(folder.get());
    while (const dirent* entry = readdir(folder.get())) {
        const std::string_view entryName = entry->d_name;
        struct stat status {};
        if (entryName == "." || entryName == ".." ||
            fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string entryPath = path + '/' + entry->d_name;
        if (S_ISDIR(status.st_mode))
            emptyFolder(descriptor, entry->d_name, entryPath);
        if (unlinkat(descriptor, entry->d_name, S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0)
            raiseFor(entryPath, errno);
    }
}

} // namespace

VXBOOL FileSystem::isFolder(VXCSTR folderName)
{
    VX_RAISE_IF(!folderName, VX_E_INVALID_PARAMETER, "!folderName");
    VXUINT32 attributes = 0;
    return getFileAttributes(attributes, folderName) && (attributes & VX_ATTR_DIRECTORY);
}

VXBOOL FileSystem::createFolder(VXCSTR folderName, const VXStat* stat)
{
    VX_RAISE_IF(!folderName, VX_E_INVALID_PARAMETER, "!folderName");
    std::string path = vxNarrow(folderName);
    dropTrailingSlashes(path);
    if (const int error = makeFolderAndParents(path)) {
        errno = error;
        return false;
    }
    if (stat)
        StatusTarget(folderName, false).applyOwner(*stat);
    return true;
}

VXBOOL FileSystem::deleteFolder(VXCSTR folder, VXBOOL recursive)
{
    VX_RAISE_IF(!folder, VX_E_INVALID_PARAMETER, "!folder");
    std::string path = vxNarrow(folder);
    // With a slash behind it, a link would be followed in spite of O_NOFOLLOW.
    dropTrailingSlashes(path);
    if (recursive)
        emptyFolder(AT_FDCWD, path.c_str(), path);
    if (rmdir(path.c_str()) == 0)
        return true;
    if (errno != EEXIST && errno != ENOTEMPTY)
        vxRaiseSystemError(folder, errno);
    return false;
}
