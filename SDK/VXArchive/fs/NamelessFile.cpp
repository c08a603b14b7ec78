/*
 * Creates a file without a name through O_TMPFILE and later links it into a folder by way of its
 * /proc/self/fd path. create() and duplicate() hand out objects that own a descriptor, while the
 * link methods leave the object as it is and return errno values. linkPrivately() and linkBeside()
 * make up names and pass them to linkTo(), trying again only when a name is taken.
 */
#include "fs/NamelessFile.h"

#include "fs/SiblingName.h"
#include "fs/TempEntry.h"

#include <Arcavel/VXFileException.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

std::optional<NamelessFile> NamelessFile::create(const std::string& folder, mode_t mode)
{
    NamelessFile file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (!file.m_descriptor)
        return std::nullopt;
    // The name is given through /proc, so without it the file must have one from the start. Once there, it stays.
    static std::atomic<bool> s_procFound = false;
    if (!s_procFound && access(file.path().c_str(), F_OK) != 0)
        return std::nullopt;
    s_procFound = true;
    return file;
}

std::optional<NamelessFile> NamelessFile::duplicate() const
{
    // The copy shares the file offset with the original, so a plain read or a seek through one
    // moves the other.
    NamelessFile copy(fcntl(m_descriptor.get(), F_DUPFD_CLOEXEC, 0));
    if (!copy.m_descriptor)
        return std::nullopt;
    return copy;
}

std::string NamelessFile::pathOf(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

int NamelessFile::linkTo(const std::string& name) const
{
    // The /proc path is a symbolic link, so without AT_SYMLINK_FOLLOW the call would try to link
    // that instead of the file. An existing `name` is not replaced but gives EEXIST, on which the
    // retry loops depend.
    return linkat(AT_FDCWD, path().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int NamelessFile::linkPrivately(const std::string& folder, std::string& name) const
{
    constexpr int kAttempts = 100;
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    // Both bounds are included, hence the - 1: 62 letters give 0 to 61.
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        name = tempTemplateIn(folder.empty() ? "." : folder);
        for (auto letter = name.end() - kTempLetters; letter != name.end(); ++letter)
            *letter = kLetters[pick(random)];
        if (const int error = linkTo(name); error != EEXIST)
            return error;
    }
    return EEXIST;
}

int NamelessFile::linkBeside(const std::string& path, std::string& name) const
{
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        name = SiblingName::make(path);
        if (const int error = linkTo(name); error != EEXIST)
            return error;
    }
    return EEXIST;
}

struct stat NamelessFile::status() const
{
    struct stat status {};
    if (fstat(m_descriptor.get(), &status) != 0)
        vxRaiseSystemError(VXString(path()), errno);
    return status;
}
