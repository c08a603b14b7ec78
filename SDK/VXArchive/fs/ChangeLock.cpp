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

        Descriptor folder(open(folderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder || lockWaiting(folder.get(), waiting) == Locking::unsupported)
            return {};
        // The run that held the folder may have made the archive meanwhile.
        if (struct stat status{}; stat(name.c_str(), &status) != 0 && errno == ENOENT)
            return std::unique_ptr<ChangeLock>(new ChangeLock(path, {folder.release()}));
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
