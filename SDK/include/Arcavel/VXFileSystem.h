#pragma once

#include <Arcavel/VXObject.h>

#include <compare>
#include <cstdio>

class VXFileSystem;
class VXStat;

/// Access modes.
inline constexpr VXUINT32 VX_OPEN_FOR_READ = 1;
inline constexpr VXUINT32 VX_OPEN_FOR_WRITE = 2;
inline constexpr VXUINT32 VX_OPEN_FOR_READ_WRITE = 3;

/// Share bits. They are recorded, not enforced.
inline constexpr VXUINT32 VX_SHARE_NONE = 0;
inline constexpr VXUINT32 VX_SHARE_READ = 1;
inline constexpr VXUINT32 VX_SHARE_WRITE = 2;

/// Create dispositions.
inline constexpr VXUINT32 VX_CREATE_NEW = 1;        ///< fail when the name exists, even as a dangling link
inline constexpr VXUINT32 VX_CREATE_ALWAYS = 2;     ///< create, or cut to length 0
inline constexpr VXUINT32 VX_OPEN_EXISTING = 3;     ///< fail when missing
inline constexpr VXUINT32 VX_OPEN_ALWAYS = 4;       ///< open, or create when missing
inline constexpr VXUINT32 VX_TRUNCATE_EXISTING = 5; ///< fail when missing, else cut to length 0

/// Flags that may be added to a create disposition.
inline constexpr VXUINT32 VX_CREATE_PRIVATE = 0x2000;   ///< a new file gets mode 0600 instead of 0666
inline constexpr VXUINT32 VX_CREATE_NO_FOLLOW = 0x4000; ///< a symbolic link of that name gives VX_E_FILE_LINK_LOOP
inline constexpr VXUINT32 VX_CREATE_PATH = 0x8000;      ///< file streams only: make missing parent folders

/// Flags of setFileAttributes and setFileStat.
inline constexpr VXUINT32 VX_SET_STAT_IGNORE_UMASK = 0x1; ///< apply the permission bits unchanged
inline constexpr VXUINT32 VX_SET_STAT_NO_FOLLOW = 0x2;    ///< never change what a symbolic link of that name leads to

enum VX_DRIVE_TYPE : VXUINT32 {
    VX_DRIVE_UNKNOWN = 0,
    VX_DRIVE_REMOVABLE = 2,
    VX_DRIVE_FIXED = 3,
    VX_DRIVE_CDROM = 5,
    VX_DRIVE_RAMDISK = 6,
};

/// What tells one file from every other, whatever names it has.
struct VXFileIdentity {
    VXUINT64 device = 0;
    VXUINT64 inode = 0;

    auto operator<=>(const VXFileIdentity&) const = default;
};

/// Would receive a file's alternate data streams. POSIX files have none.
class VXAltStreamListener {
public:
    virtual VXUINT32 onAltStream(VXFileSystem* fileSystem, VXCSTR fileName, VXCSTR streamName, VXCSTR detail) = 0;

protected:
    ~VXAltStreamListener() = default;
};

/// The host's file system, for everything that is not a byte stream. Thread-safe.
/// A null name raises VX_E_INVALID_PARAMETER; where nothing else is said, a failure raises VXFileException.
class VXFileSystem : public VXInterface<VXFileSystem, VX_IID_FILE_SYSTEM> {
public:
    /// False: names reach the system in the local code page.
    virtual VXBOOL isUnicodeAPI() = 0;

    /// Tests the entry itself: a symbolic link to a folder is not a folder.
    virtual VXBOOL isFolder(VXCSTR folderName) = 0;
    /// Makes the folder and its missing parents; an existing folder is success. False when the path's first
    /// component cannot be made, with `errno` set to why. For root, the folder gets the owner of `stat`, which may
    /// be null.
    virtual VXBOOL createFolder(VXCSTR folderName, const VXStat* stat = nullptr) = 0;
    /// Removes one entry that is not a folder. False on any failure.
    virtual VXBOOL deleteFile(VXCSTR fileName) = 0;
    /// False when the folder is not empty in the end. Never follows a symbolic link.
    virtual VXBOOL deleteFolder(VXCSTR folder, VXBOOL recursive) = 0;
    /// Renames, replacing `to`. False when the names lie on different file systems.
    virtual VXBOOL moveFile(VXCSTR from, VXCSTR to) = 0;

    /// The attribute word of the entry itself. False, and `attributes` unchanged, when there is no such entry.
    virtual VXBOOL getFileAttributes(VXUINT32& attributes, VXCSTR fileName) = 0;
    /// Sets the permission bits from a bare Unix mode. A mode whose type is "symbolic link" changes nothing.
    virtual void setFileAttributes(VXCSTR fileName, VXUINT32 mode, VXUINT32 flags) = 0;
    /// Describes what the name leads to, named by its last component; false when that is nothing (a dangling link
    /// too). `linkStat` describes the link itself, with its target's size; for other entries its usage mask is 0.
    virtual VXBOOL getFileStat(VXStat& stat, VXCSTR fileName, VXStat* linkStat = nullptr) = 0;
    /// Applies what `stat` holds of owner (for root only), permissions and dates. A record of a symbolic link
    /// sets only the link's owner. A refused change of owner or permissions is ignored.
    virtual void setFileStat(VXCSTR fileName, const VXStat& stat, VXUINT32 flags) = 0;

    /// The absolute path with links resolved. The last component need not exist.
    virtual void getFullPath(VXString& fullPath, VXCSTR path) = 0;
    /// The path unchanged: there are no short names here.
    virtual void getShortPath(VXString& shortPath, VXCSTR path) = 0;
    virtual VXString& getCurrentFolder(VXString& folder) = 0;
    /// The home folder from the password database, else HOME; false when neither gives one. `flags` must be 0.
    virtual VXBOOL getUserDirectory(VXString& folder, VXUINT32 flags = 0) = 0;

    /// The full path of TMPDIR, or of "/tmp" when that is unset or empty.
    virtual VXString& getTempPath(VXString& path) = 0;
    /// A name that is free at this moment, in `folder` or, failing that, in the temporary folder.
    virtual VXString& getTempName(VXString& name, VXCSTR folder) = 0;
    /// Creates a private file in `folder` (may be null) or, failing that, in the temporary folder, and opens it for
    /// reading and writing. `flags` must be 0. Returns VX_S_OK, or VX_E_CANCEL when no handle could be made.
    virtual VXUINT32 getTempFile(FILE** file, VXString& name, VXCSTR folder, VXUINT32 flags = 0) = 0;

    /// The bytes that an unprivileged user may still write. False when that is 0 or does not fit 64 bits.
    virtual VXBOOL getFreeSpace(VXCSTR name, VXUINT64& freeBytes) = 0;
    /// VX_DRIVE_UNKNOWN for everything but a block device.
    virtual VX_DRIVE_TYPE getDriveType(VXCSTR root) = 0;
    /// Volume labels are not supported: both always raise VX_E_GENERAL.
    virtual void getVolumeLabel(VXString& label, VXCSTR root) = 0;
    virtual void setVolumeLabel(VXCSTR root, VXCSTR label) = 0;
};

class VXFileSystem2 : public VXInterface<VXFileSystem2, VX_IID_FILE_SYSTEM2, VXFileSystem> {
public:
    /// Creates a private folder in `folder` (may be null) or, failing that, in the temporary folder.
    virtual VXString& createTempFolder(VXString& name, VXCSTR folder) = 0;
};

class VXFileSystem3 : public VXInterface<VXFileSystem3, VX_IID_FILE_SYSTEM3, VXFileSystem2> {
public:
    virtual VXUINT32 forEachAltStream(VXCSTR fileName, VXAltStreamListener* listener) = 0;
};

using VXFileSystemPtr = VXPtr<VXFileSystem>;

/// A new, independent file-system object.
VXFileSystemPtr vxCreateFileSystem();

/// Returns VX_S_OK without calling the listener, as no file has alternate streams here.
VXUINT32 vxForEachAltStream(VXFileSystem* fileSystem, VXCSTR fileName, VXAltStreamListener* listener);
