#include "fs/ChangeLock.h"

#include "fs/Descriptor.h"
#include "fs/NamelessFile.h"
#include "fs/SiblingName.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXLock.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr int kOpenToHold = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

VXAutoCriticalSection g_heldLock;
std::vector<ChangeLock*> g_held;

/// Waits until the open file `name` is locked by this process; anything but another holder is raised.
void lockWaiting(int descriptor, const std::string& name, const ChangeLock::Waiting& waiting)
{
    for (;;) {
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            vxRaiseSystemError(VXString(name), error);
        if (waiting)
            waiting();
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool isSameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

/// Whether the open file is still the one that `name` stands for.
bool stillNamed(int descriptor, const char* name)
{
    struct stat opened {};
    struct stat named {};
    return fstat(descriptor, &opened) == 0 && stat(name, &named) == 0 && isSameFile(opened, named);
}

std::string folderOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

/// What `name` leads to once the links that it is are followed, since the file that takes its place is written there.
/// A link to nowhere leads to where its file would be; a name that is no link, or one of a circle of links, stays.
std::string followLinks(const std::string& name)
{
    // As many as the system follows in one path.
    constexpr int kMostLinks = 40;
    std::string current = name;
    for (int step = 0; step < kMostLinks; ++step) {
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || length >= PATH_MAX)
            return current;
        target.resize(static_cast<std::size_t>(length));
        current = target.starts_with('/') ? target : folderOf(current) + "/" + target;
    }
    return name;
}

bool isMissing(const std::string& name)
{
    struct stat status {};
    return stat(name.c_str(), &status) != 0 && errno == ENOENT;
}

/// The file that stands for `name` while there is no archive of that name, where its folder cannot be opened by all.
std::string lockFileOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, leaf) + "." + name.substr(leaf) + ".lock";
}

/// The entries of a POSIX access list as the kernel gives it: a 4-byte version, then 8 bytes per entry (tag,
/// permissions, id), little-endian.
constexpr std::uint32_t kAccessListVersion = 2;
constexpr std::size_t kAccessListHeader = 4;
constexpr std::size_t kAccessListEntry = 8;
/// Where an entry's permissions stand, after its tag.
constexpr std::size_t kAccessEntryPermissions = 2;
/// Room for 511 entries, more than any folder's list that a drop box is made with.
constexpr std::size_t kLongestAccessList = 4096;
constexpr std::uint16_t kAccessNamedUser = 0x02;
constexpr std::uint16_t kAccessOwningGroup = 0x04;
constexpr std::uint16_t kAccessNamedGroup = 0x08;
constexpr std::uint16_t kAccessMask = 0x10;
constexpr std::uint16_t kAccessRead = 4;
constexpr std::uint16_t kAccessWrite = 2;
constexpr std::uint16_t kAccessSearch = 1;

std::uint16_t littleEndian16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

/// Whether an access list of the folder lets some user or group make files in it without listing it. An access list
/// of another kind than POSIX's, which is not read here, counts as one that may.
bool accessListHasWritersWhoCannotList(int folder)
{
    if (fgetxattr(folder, "system.nfs4_acl", nullptr, 0) >= 0)
        return true;
    std::array<unsigned char, kLongestAccessList> list{};
    const ssize_t size = fgetxattr(folder, "system.posix_acl_access", list.data(), list.size());
    if (size < 0)
        return errno == ERANGE;
    const auto count = static_cast<std::size_t>(size);
    if (count < kAccessListHeader || (count - kAccessListHeader) % kAccessListEntry != 0 ||
        littleEndian16(list.data()) != kAccessListVersion)
        return true;
    std::uint16_t mask = kAccessRead | kAccessWrite | kAccessSearch;
    for (std::size_t at = kAccessListHeader; at < count; at += kAccessListEntry) {
        if (littleEndian16(&list[at]) == kAccessMask)
            mask = littleEndian16(&list[at + kAccessEntryPermissions]);
    }
    for (std::size_t at = kAccessListHeader; at < count; at += kAccessListEntry) {
        const std::uint16_t tag = littleEndian16(&list[at]);
        if (tag != kAccessNamedUser && tag != kAccessOwningGroup && tag != kAccessNamedGroup)
            continue;
        const std::uint16_t granted = littleEndian16(&list[at + kAccessEntryPermissions]) & mask;
        if ((granted & kAccessWrite) && (granted & kAccessSearch) && !(granted & kAccessRead))
            return true;
    }
    return false;
}

/// Whether some class of users may make files in the folder without being able to list it, and so cannot hold the
/// folder itself: by its mode bits, or by an entry of its access list that grants write and search without read.
bool hasWritersWhoCannotList(int folder, const struct stat& status)
{
    constexpr mode_t kClasses[][3] = {
        {S_IRUSR, S_IWUSR, S_IXUSR}, {S_IRGRP, S_IWGRP, S_IXGRP}, {S_IROTH, S_IWOTH, S_IXOTH}};
    for (const auto& [readable, writable, searchable] : kClasses) {
        if ((status.st_mode & writable) && (status.st_mode & searchable) && !(status.st_mode & readable))
            return true;
    }
    return accessListHasWritersWhoCannotList(folder);
}

/// Opens an existing archive to lock it: a lock needs a descriptor of any kind, so one that may only be written will
/// do. -1, with errno of the first attempt, when neither is allowed.
int openArchive(const std::string& name)
{
    const int file = open(name.c_str(), O_RDONLY | kOpenToHold);
    if (file >= 0 || errno != EACCES)
        return file;
    const int writable = open(name.c_str(), O_WRONLY | kOpenToHold);
    errno = writable >= 0 ? 0 : EACCES;
    return writable;
}

/// Makes the file beside the archive, readable by all, since a lock needs only a descriptor open for reading, and held
/// from the start. It takes its name only once it is both, so that nobody finds it unreadable whatever the umask.
/// -1 with EEXIST when there is one already; -1 with another errno when none can be made.
int makeLockFile(const std::string& name)
{
    constexpr mode_t kReadableByAll = S_IRUSR | S_IRGRP | S_IROTH;
    if (std::optional<NamelessFile> made = NamelessFile::create(folderOf(name), kReadableByAll)) {
        fchmod(made->descriptor(), kReadableByAll);
        flock(made->descriptor(), LOCK_EX | LOCK_NB);
        if (const int error = made->linkTo(name); error != 0) {
            errno = error;
            return -1;
        }
        return std::move(*made).release().release();
    }
    // Where it cannot have a name later (there is no /proc to give it one by), it has one from the start.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return -1;
    const int file = open(name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenToHold, kReadableByAll);
    if (file >= 0)
        fchmod(file, kReadableByAll);
    return file;
}

/// Whether the open file can stand for an archive: a lock file is a regular file that has no other name, so that
/// nothing else is held, or removed with it, when someone has put a pipe, a folder or a link to another file there.
/// The errno that says why not, 0 when it can.
int unfitForLockFile(int descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    // What the system says to an open of a pipe or socket that it cannot serve as a file.
    if (!S_ISREG(status.st_mode))
        return ENXIO;
    // One without a name has just been removed by the run that held it, which the caller finds out and goes on.
    return status.st_nlink <= 1 ? 0 : EMLINK;
}

/// Opens the file beside the archive, making it when there is none. An existing file is opened without O_CREAT,
/// which a folder with the sticky bit may refuse for another user's file. What cannot be opened, or is no lock file,
/// is raised, naming it; what cannot be made is raised naming the archive, which cannot be made there either.
int openLockFile(const std::string& name, VXCSTR archive)
{
    for (;;) {
        Descriptor file(open(name.c_str(), O_RDONLY | O_NOFOLLOW | kOpenToHold));
        if (file) {
            if (const int error = unfitForLockFile(file.get()); error != 0)
                vxRaiseSystemError(VXString(name), error);
            return file.release();
        }
        if (errno != ENOENT)
            vxRaiseSystemError(VXString(name), errno);
        const int made = makeLockFile(name);
        if (made >= 0)
            return made;
        if (errno != EEXIST)
            vxRaiseSystemError(archive, errno);
    }
}

/// Removes the file that stands for the archive while this process still holds it, so that whoever held it next would
/// find that it no longer stands for anything.
void removeLockFile(int descriptor, const std::string& name)
{
    if (stillNamed(descriptor, name.c_str()))
        unlink(name.c_str());
}

} // namespace

std::unique_ptr<ChangeLock> ChangeLock::acquire(VXCSTR path, const Waiting& waiting)
{
    std::unique_ptr<ChangeLock> lock = wait(path, waiting);
    // Nobody else writes beside the archive now, so whatever was written there and not renamed is left over: beside
    // the file that a link leads to, where the copy that takes its place is written, as beside the link.
    if (lock) {
        const std::string given = vxNarrow(path);
        const std::string followed = followLinks(given);
        SiblingName::removeLeftovers(followed);
        if (followed != given)
            SiblingName::removeLeftovers(given);
    }
    return lock;
}

std::unique_ptr<ChangeLock> ChangeLock::wait(VXCSTR path, const Waiting& waiting)
{
    const std::string name = followLinks(vxNarrow(path));
    const std::string folderName = folderOf(name);
    for (;;) {
        Descriptor file(openArchive(name));
        if (file) {
            lockWaiting(file.get(), name, waiting);
            // The run that held it may have put another file in its place.
            if (stillNamed(file.get(), name.c_str()))
                return std::unique_ptr<ChangeLock>(new ChangeLock(path, {file.release()}));
            continue;
        }
        if (errno != ENOENT)
            vxRaiseSystemError(path, errno);

        // Where there is no folder, nothing can be made, and making the archive will say so.
        struct stat status {};
        if (stat(folderName.c_str(), &status) != 0)
            return {};
        std::vector<int> held;
        Descriptor folder(open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder) {
            if (!shareFolderHeldForAnother(folder, path))
                lockWaiting(folder.get(), folderName, waiting);
            if (!hasWritersWhoCannotList(folder.get(), status)) {
                // The run that held the folder may have made the archive meanwhile.
                if (isMissing(name))
                    return std::unique_ptr<ChangeLock>(new ChangeLock(path, {folder.release()}));
                continue;
            }
            held.push_back(folder.release());
        }
        // The folder alone does not keep out those who cannot open it.
        if (std::unique_ptr<ChangeLock> lock = holdThroughLockFile(path, std::move(held), waiting))
            return lock;
        // The archive has been made meanwhile: that is what to hold.
    }
}

std::unique_ptr<ChangeLock> ChangeLock::holdThroughLockFile(VXCSTR path, std::vector<int> held, const Waiting& waiting)
{
    const std::string name = followLinks(vxNarrow(path));
    const std::string lockName = lockFileOf(name);
    // Whatever fails from here on lets go of what is held already.
    auto lock = std::unique_ptr<ChangeLock>(new ChangeLock(path, std::move(held)));
    for (;;) {
        Descriptor file(openLockFile(lockName, path));
        lockWaiting(file.get(), lockName, waiting);
        // The run that held it has removed it, and perhaps made the archive.
        if (!stillNamed(file.get(), lockName.c_str()))
            continue;
        if (!isMissing(name)) {
            removeLockFile(file.get(), lockName);
            return {};
        }
        lock->m_lockFileDescriptor = file.release();
        lock->m_lockFile = lockName;
        return lock;
    }
}

ChangeLock::ChangeLock(VXCSTR path, std::vector<int> descriptors)
    : m_path(path), m_place(placeOf(path)), m_descriptors(std::move(descriptors))
{
    const VXCriticalSection guard(g_heldLock);
    g_held.push_back(this);
}

ChangeLock::~ChangeLock()
{
    const VXCriticalSection guard(g_heldLock);
    std::erase(g_held, this);
    if (m_lockFileDescriptor >= 0) {
        removeLockFile(m_lockFileDescriptor, m_lockFile);
        close(m_lockFileDescriptor);
    }
    for (const int descriptor : m_descriptors)
        close(descriptor);
}

bool ChangeLock::shareFolderHeldForAnother(Descriptor& folder, VXCSTR path)
{
    struct stat wanted {};
    if (fstat(folder.get(), &wanted) != 0)
        return false;
    const std::optional<Place> place = placeOf(path);
    const VXCriticalSection guard(g_heldLock);
    for (const ChangeLock* lock : g_held) {
        // Two holders of one archive take turns, even in one process.
        if (lock->m_place == place)
            continue;
        for (const int descriptor : lock->m_descriptors) {
            struct stat held {};
            if (fstat(descriptor, &held) != 0 || !S_ISDIR(held.st_mode) || !isSameFile(held, wanted))
                continue;
            // A copy of the descriptor shares its lock, which so lasts as long as either lock needs it.
            Descriptor shared(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
            if (!shared)
                return false;
            folder = std::move(shared);
            return true;
        }
    }
    return false;
}

std::optional<ChangeLock::Place> ChangeLock::placeOf(VXCSTR path)
{
    const std::string name = followLinks(vxNarrow(path));
    struct stat folder {};
    if (stat(folderOf(name).c_str(), &folder) != 0)
        return std::nullopt;
    const size_t slash = name.rfind('/');
    return Place{folder.st_dev, folder.st_ino, slash == std::string::npos ? name : name.substr(slash + 1)};
}

void ChangeLock::holdReplacement(VXCSTR archiveName, VXCSTR newFile)
{
    const std::optional<Place> place = placeOf(archiveName);
    if (!place)
        return;
    const VXCriticalSection guard(g_heldLock);
    for (ChangeLock* lock : g_held) {
        if (lock->m_place != place)
            continue;
        Descriptor file(open(vxNarrow(newFile).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        // Nobody else knows the new file's name yet, so nobody can hold it.
        if (file && flock(file.get(), LOCK_EX | LOCK_NB) == 0)
            lock->hold(file.release());
        return;
    }
}

void ChangeLock::hold(int descriptor)
{
    m_descriptors.push_back(descriptor);
}
