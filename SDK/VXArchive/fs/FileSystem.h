#pragma once

#include "fs/FileStatus.h"

#include <Arcavel/VXFileSystem.h>

#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

/// The file system over POSIX. The operations beyond the interface need no object and are static.
class FileSystem final : public VXInterface<FileSystem, VX_IID_FILE_SYSTEM_IMPL, VXFileSystem3> {
public:
    enum class Links {
        follow,
        keep, ///< a symbolic link as the last component stands for itself
    };

    static VXPtr<FileSystem> create();

    VXBOOL isUnicodeAPI() override { return false; }
    VXBOOL isFolder(VXCSTR folderName) override;
    VXBOOL createFolder(VXCSTR folderName, const VXStat* stat = nullptr) override;
    VXBOOL deleteFile(VXCSTR fileName) override;
    VXBOOL deleteFolder(VXCSTR folder, VXBOOL recursive) override;
    VXBOOL moveFile(VXCSTR from, VXCSTR to) override;
    VXBOOL getFileAttributes(VXUINT32& attributes, VXCSTR fileName) override;
    void setFileAttributes(VXCSTR fileName, VXUINT32 mode, VXUINT32 flags) override;
    VXBOOL getFileStat(VXStat& stat, VXCSTR fileName, VXStat* linkStat = nullptr) override;
    void setFileStat(VXCSTR fileName, const VXStat& stat, VXUINT32 flags) override;
    /// As `setFileStat`, and returns the permissions that the file system did not keep, if any.
    std::optional<ModeNotKept> applyFileStat(VXCSTR fileName, const VXStat& stat, VXUINT32 flags);
    void getFullPath(VXString& fullPath, VXCSTR path) override;
    void getShortPath(VXString& shortPath, VXCSTR path) override;
    VXString& getCurrentFolder(VXString& folder) override;
    VXBOOL getUserDirectory(VXString& folder, VXUINT32 flags = 0) override;
    VXString& getTempPath(VXString& path) override;
    VXString& getTempName(VXString& name, VXCSTR folder) override;
    VXUINT32 getTempFile(FILE** file, VXString& name, VXCSTR folder, VXUINT32 flags = 0) override;
    VXString& createTempFolder(VXString& name, VXCSTR folder) override;
    VXBOOL getFreeSpace(VXCSTR name, VXUINT64& freeBytes) override;
    VX_DRIVE_TYPE getDriveType(VXCSTR root) override;
    void getVolumeLabel(VXString& label, VXCSTR root) override;
    void setVolumeLabel(VXCSTR root, VXCSTR label) override;
    VXUINT32 forEachAltStream(VXCSTR fileName, VXAltStreamListener* listener) override;

    /// getUserDirectory in the local code page, with a terminating zero.
    VXBOOL getUserDirectoryA(VXBuffer& folder, VXUINT32 flags = 0);

    /// Opens or creates a regular file (0666 less the umask), and returns an error code instead of raising.
    /// When `stat` describes a symbolic or hard link, device node, pipe or socket, that is created instead and `*file`
    /// stays untouched; with VX_OPEN_EXISTING or VX_TRUNCATE_EXISTING the last three are opened. For root, what is
    /// created or opened for writing gets the owner of `stat`. `share` and `flags` have no effect.
    static VXUINT32 openFile(FILE** file, VXCSTR fileName, VXUINT32 access, VXUINT32 share, VXUINT32 create,
                             VXUINT32 flags, const VXStat* stat);
    /// openFile for callers that want a descriptor, which is theirs to close.
    static VXUINT32 openDescriptor(int* descriptor, VXCSTR fileName, VXUINT32 access, VXUINT32 create,
                                   const VXStat* stat);
    /// The mode, before the umask, that openFile gives a regular file that it creates with these `create` flags.
    static mode_t modeOfNewFile(VXUINT32 create);
    /// False when buffered data could not be written.
    static VXBOOL closeFile(FILE* file);
    static VXUINT32 lookupError(VXUINT32 systemError);

    /// The absolute, normalised path. Nothing needs to exist.
    static void getFullPathNoResolveLinks(VXString& fullPath, VXCSTR path);
    static void getLongPath(VXString& longPath, VXCSTR path);

    /// getFileStat of the entry itself: a symbolic link, even a dangling one, is described with its target's name.
    static VXBOOL getEntryStat(VXStat& stat, VXCSTR fileName);
    /// Nothing when the name cannot be examined.
    static std::optional<VXFileIdentity> getFileIdentity(VXCSTR fileName, Links links);
    /// Makes a creation or renaming of `fileName` outlast a crash, by syncing the folder that holds it. False when
    /// that fails, but not when it cannot even be tried: the folder may not be read, or has no disk.
    static VXBOOL syncParentFolder(VXCSTR fileName);
    /// What keeps this user from putting another file in the place of the file that `fileName` stands for, through
    /// any links, as a rename does: the `errno` of a file that may not be written (by its mode, or on a file system
    /// that is read-only), of a folder that may not be written, or EPERM in a sticky folder where neither the file
    /// nor the folder is the user's. 0 when nothing does, or when there is no such file. Nothing is opened: a program
    /// that is running cannot be opened for writing, but it can be replaced.
    static int refusalToReplace(VXCSTR fileName);
    /// The process's file-creation mask as it was at start-up.
    static VXUINT32 getCreationMask();
    static VX_DRIVE_TYPE classifyDrive(mode_t mode, dev_t device);

private:
    std::string homeFolder();

    std::mutex m_homeLock;
    std::string m_homeFolder;
};

/// The engine's file system. It exists from before `main` until after the `atexit` handlers have run.
extern const VXPtr<FileSystem> g_pFileSystem;
