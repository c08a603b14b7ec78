#include "fs/ChangeLock.h"

#include "fs/Descriptor.h"

#include <Arcavel/VXLock.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

VXAutoCriticalSection g_heldLock;
std::vector<ChangeLock*> g_held;

enum class Locking {
    locked,
    unsupported
};

Locking lockWaiting(int descriptor, const ChangeLock::Waiting& waiting)
{
    for (;;) {
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return Locking::locked;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Locking::unsupported;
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

bool isMissing(const std::string& name)
{
    struct stat status {};
    return stat(name.c_str(), &status) != 0 && errno == ENOENT;
}

/// The file that stands for `name` while there is no archive of that name, where its folder cannot be opened.
std::string lockFileOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, leaf) + "." + name.substr(leaf) + ".lock";
}

/// Whether some class of users may make files in the folder without being able to list it, and so cannot hold the
/// folder itself.
bool hasWritersWhoCannotList(const struct stat& folder)
{
    constexpr mode_t kClasses[][3] = {
        {S_IRUSR, S_IWUSR, S_IXUSR}, {S_IRGRP, S_IWGRP, S_IXGRP}, {S_IROTH, S_IWOTH, S_IXOTH}};
    for (const auto& [readable, writable, searchable] : kClasses) {
        if ((folder.st_mode & writable) && (folder.st_mode & searchable) && !(folder.st_mode & readable))
            return true;
    }
    return false;
}

/// Opens the file beside the archive, making it when there is none. It is made readable by all, since a lock needs
/// only a descriptor open for reading. An existing file is opened without O_CREAT, which a folder with the sticky bit
/// may refuse for another user's file.
int openLockFile(const std::string& name)
{
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    constexpr mode_t kReadableByAll = S_IRUSR | S_IRGRP | S_IROTH;
    for (;;) {
        const int file = open(name.c_str(), kFlags);
        if (file >= 0 || errno != ENOENT)
            return file;
        const int made = open(name.c_str(), kFlags | O_CREAT | O_EXCL, kReadableByAll);
        if (made >= 0) {
            fchmod(made, kReadableByAll);
            return made;
        }
        if (errno != EEXIST)
            return made;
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
    const std::string name = vxNarrow(path);
    for (;;) {
        Descriptor file(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file) {
            if (lockWaiting(file.get(), waiting) == Locking::unsupported)
                return {};
            // The run that held it may have put another file in its place.
            if (stillNamed(file.get(), name.c_str()))
                return std::unique_ptr<ChangeLock>(new ChangeLock(path, {file.release()}));
            continue;
        }
        if (errno != ENOENT)
            return {};

        struct stat status {};
        if (stat(folderOf(name).c_str(), &status) != 0)
            return {};
        std::vector<int> held;
        Descriptor folder(open(folderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder) {
            if (lockWaiting(folder.get(), waiting) == Locking::unsupported)
                return {};
            if (!hasWritersWhoCannotList(status)) {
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
        // Unless the archive has been made meanwhile, the file beside it cannot be made either.
        if (isMissing(name))
            return {};
    }
}

std::unique_ptr<ChangeLock> ChangeLock::holdThroughLockFile(VXCSTR path, std::vector<int> held, const Waiting& waiting)
{
    const std::string name = vxNarrow(path);
    const std::string lockName = lockFileOf(name);
    // Whatever fails from here on lets go of what is held already.
    auto lock = std::unique_ptr<ChangeLock>(new ChangeLock(path, std::move(held)));
    for (;;) {
        Descriptor file(openLockFile(lockName));
        if (!file || lockWaiting(file.get(), waiting) == Locking::unsupported)
            return {};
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

std::optional<ChangeLock::Place> ChangeLock::placeOf(VXCSTR path)
{
    const std::string name = vxNarrow(path);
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
