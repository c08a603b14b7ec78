#pragma once

// Between the system's status records and the engine's.

#include <Arcavel/VXFileSystem.h>
#include <Arcavel/VXStat.h>

#include <optional>
#include <string>

#include <sys/stat.h>

/// Adds the hidden attribute when `entryName` begins with a dot.
void markIfHidden(VXStat& stat, VXCSTR entryName);

/// The text of the symbolic link `name` in the open `folder` (or AT_FDCWD), however long. On failure `errno` is set.
std::optional<VXString> readLinkTarget(int folder, const char* name);

inline VXFileIdentity identityOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino};
}

inline VXINT64 nanosecondsOf(const timespec& time)
{
    constexpr VXINT64 kPerSecond = 1000000000;
    return static_cast<VXINT64>(time.tv_sec) * kPerSecond + time.tv_nsec;
}

/// What tells a file's data from what they were at another time, short of reading them.
struct FileVersion {
    VXFileIdentity identity;
    VXUINT64 size = 0;
    VXINT64 modifyTime = 0; ///< Nanoseconds since 1970.

    bool operator==(const FileVersion&) const = default;
};

inline FileVersion versionOf(const struct stat& status)
{
    return {identityOf(status), static_cast<VXUINT64>(status.st_size), nanosecondsOf(status.st_mtim)};
}

/// Of the file that `name` stands for, through any links; nothing when there is none.
std::optional<FileVersion> versionOfFile(VXCSTR name);

/// Whether the `errno` of a change of permissions says that the file system keeps no such permissions for this user,
/// which leaves the file as usable as before: a reason to go on, as with an owner that cannot be given.
bool isModeNotKept(int error);

/// Permissions asked of a file that its file system left as something else.
struct ModeNotKept {
    VXUINT32 asked = 0;
    VXUINT32 kept = 0; ///< What the file has instead.
};

/// A file to be given an owner, permissions or dates: a name, or an open descriptor.
class StatusTarget {
public:
    /// With `isLink`, the name stands for a symbolic link itself, of which only the owner can be set.
    StatusTarget(VXCSTR name, bool isLink);
    /// `name` is for error messages and may be null.
    StatusTarget(int descriptor, VXCSTR name) : m_name(name), m_descriptor(descriptor) {}

    /// Owner, permissions and dates, as far as the record holds them. Permissions that are refused, or that the file
    /// system cannot keep, are left as they are, and returned with what the file has.
    std::optional<ModeNotKept> apply(const VXStat& stat, VXUINT32 flags) const;
    /// Does nothing unless root is running us; failures are ignored.
    void applyOwner(const VXStat& stat) const;
    /// Returns 0 or the `errno` value.
    int applyPermissions(VXUINT32 mode, VXUINT32 flags) const;
    /// The open file was created with `mode` before the creation mask, so it most likely has those permissions less
    /// the mask; when it has, asking for them again is left out.
    void noteCreationMode(mode_t mode) { m_creationMode = mode; }

private:
    /// What a file given `mode` is to have.
    static VXUINT32 permissionsFor(VXUINT32 mode, VXUINT32 flags);
    /// Where `applyPermissions` failed for `mode`, whether the file has other permissions; asks the file only then.
    std::optional<ModeNotKept> notKept(VXUINT32 mode, VXUINT32 flags) const;
    /// Whether the open file is known to have the permissions `mode` already.
    bool hasPermissions(VXUINT32 mode) const;
    void applyDates(const VXStat& stat) const;

    VXCSTR m_name;
    std::string m_localName;
    std::optional<int> m_descriptor;
    std::optional<mode_t> m_creationMode;
    bool m_isLink = false;
};
