#pragma once

#include <Arcavel/VXString.h>

class Descriptor;

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// Keeps the other processes of this program from changing an archive while this one does, from the moment that it
/// reads the archive to the moment that it is done with the one that takes its place. Readers take no lock.
///
/// The lock is an exclusive `flock` on the archive file itself; one that does not exist yet is held through its
/// folder, which then keeps out every other process that would create an archive there. A folder that may be written
/// by someone who cannot list it (a drop box, by its mode bits or by an entry of its access list) cannot be opened by
/// all of them, so there the archive that does not exist yet is held through a file beside it, `.NAME.lock`, which
/// needs only write and search permission, and which those who can open the folder take as well. Whoever holds it
/// removes it before letting go, and whoever then gets hold of the removed file looks again. An archive is replaced by
/// renaming a new file over it, so whoever waited for the old file looks again at what the name now stands for; and
/// the new file is locked before it takes the name (`holdReplacement`), so that nobody slips in between. A name that is
/// a symbolic link is held as the file that it leads to, where that file's replacement is written; and one process
/// that makes several archives in one folder holds the folder once for all of them.
///
/// The kernel drops the locks of a process that dies, so nothing that such a process leaves keeps anyone out. What it
/// may leave, in such a folder only, is an empty `.NAME.lock`, which the next run that makes that archive takes and
/// removes, or, in a folder with the sticky bit, takes and leaves to its owner.
///
/// A lock that cannot be taken is never a reason to go on without one: whatever keeps a run from taking it, other than
/// another holder, is raised as a VXFileException naming the file that could not be used. A `.NAME.lock` that is not a
/// regular file of one link (a pipe, a folder, another name of someone's file) is such a file, and is left as it is.
///
/// Not thread-safe, except `holdReplacement`, which may be called from any thread.
class ChangeLock {
public:
    /// Called every few milliseconds while another process holds the archive. It may raise to give up.
    using Waiting = std::function<void()>;

    /// Waits until `path` is free and holds it. Null only where no archive can be made, as its folder is missing.
    /// Raises, naming the file, when the archive that exists, its folder, or the file beside it cannot be opened or
    /// locked, and, naming `path`, when the file beside it cannot be made. Once it holds `path`, it removes the
    /// partial copies that runs killed while they wrote it left beside it (SiblingName::removeLeftovers).
    static std::unique_ptr<ChangeLock> acquire(VXCSTR path, const Waiting& waiting);

    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;
    ~ChangeLock();

    const VXString& getPath() const { return m_path; }

    /// Before `newFile` is renamed to `archiveName`: when this process holds `archiveName`, locks `newFile` too, so
    /// that the lock stays on the archive under its name. Does nothing otherwise.
    static void holdReplacement(VXCSTR archiveName, VXCSTR newFile);

private:
    struct Place {
        VXUINT64 device = 0;
        VXUINT64 inode = 0;
        std::string leaf;

        bool operator==(const Place&) const = default;
    };

    ChangeLock(VXCSTR path, std::vector<int> descriptors);
    static std::unique_ptr<ChangeLock> wait(VXCSTR path, const Waiting& waiting);
    static std::optional<Place> placeOf(VXCSTR path);
    static std::unique_ptr<ChangeLock> holdThroughLockFile(VXCSTR path, std::vector<int> held, const Waiting& waiting);
    /// Where this process holds the open `folder` already, to make another archive there, takes a share in that lock
    /// in its place: a second lock of the same folder would wait for the first for ever. False where it holds none.
    static bool shareFolderHeldForAnother(Descriptor& folder, VXCSTR path);
    void hold(int descriptor);

    VXString m_path;
    std::optional<Place> m_place;
    std::vector<int> m_descriptors;
    /// The file beside the archive that stands for it, and the descriptor that holds it; -1 for none.
    std::string m_lockFile;
    int m_lockFileDescriptor = -1;
};
