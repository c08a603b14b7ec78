#include "fs/SiblingName.h"

#include "fs/TempEntry.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
/// Of the letters after the name, those chosen at random; the rest are a check on them.
constexpr std::size_t kRandomLetters = 3;
constexpr std::size_t kCheckLetters = kTempLetters - kRandomLetters;
/// The dot before the name and the one after it.
constexpr std::size_t kDots = 2;

/// The letters that follow from the chosen ones and the name: an FNV-1a hash of both, in letters.
std::string checkLetters(std::string_view leaf, std::string_view chosen)
{
    constexpr std::uint64_t kOffsetBasis = 14695981039346656037ULL;
    constexpr std::uint64_t kPrime = 1099511628211ULL;
    std::uint64_t hash = kOffsetBasis;
    for (const std::string_view part : {leaf, std::string_view("/"), chosen}) {
        for (const char byte : part)
            hash = (hash ^ static_cast<unsigned char>(byte)) * kPrime;
    }
    std::string letters;
    for (std::size_t count = 0; count < kCheckLetters; ++count, hash /= kLetters.size())
        letters += kLetters[hash % kLetters.size()];
    return letters;
}

std::string_view leafOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// Whether the entry is a leftover of this user's that nobody else may still be using under another name.
bool isOwnLeftover(int folder, const char* entry)
{
    struct stat status {};
    return fstatat(folder, entry, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == geteuid() && status.st_nlink == 1;
}

} // namespace

std::string SiblingName::make(const std::string& path)
{
    static thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    const auto chooseLetters = [&](std::size_t count) {
        std::string letters;
        while (letters.size() < count)
            letters += kLetters[pick(random)];
        return letters;
    };
    const std::string_view leaf = leafOf(path);
    if (leaf.empty() || leaf.size() + kDots + kTempLetters > NAME_MAX) {
        std::string name = tempTemplateIn(folderOf(path));
        return name.replace(name.size() - kTempLetters, kTempLetters, chooseLetters(kTempLetters));
    }
    const std::string chosen = chooseLetters(kRandomLetters);
    return path.substr(0, path.size() - leaf.size()) + "." + std::string(leaf) + "." + chosen +
           checkLetters(leaf, chosen);
}

bool SiblingName::isOneOf(std::string_view leaf, std::string_view entry)
{
    if (entry.size() != leaf.size() + kDots + kTempLetters || !entry.starts_with('.') ||
        entry.substr(1, leaf.size()) != leaf || entry[1 + leaf.size()] != '.')
        return false;
    const std::string_view letters = entry.substr(leaf.size() + kDots);
    return letters.find_first_not_of(kLetters) == std::string_view::npos &&
           letters.substr(kRandomLetters) == checkLetters(leaf, letters.substr(0, kRandomLetters));
}

void SiblingName::removeLeftovers(const std::string& path)
{
    const std::string_view leaf = leafOf(path);
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(folderOf(path).c_str()), closedir);
    if (!folder)
        return;
    while (const dirent* entry = readdir(folder.get())) {
        if (isOneOf(leaf, entry->d_name) && isOwnLeftover(dirfd(folder.get()), entry->d_name))
            unlinkat(dirfd(folder.get()), entry->d_name, 0);
    }
}

Descriptor SiblingName::createHeld(const std::string& path, std::string& name)
{
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        name = make(path);
        Descriptor made(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!made && errno != EEXIST)
            return made;
        if (!made)
            continue;
        if (!hold(made.get())) {
            const int error = errno;
            unlink(name.c_str());
            errno = error;
            return Descriptor(-1);
        }
        // Between its making and its hold, a run that took it for a leftover may have removed it.
        struct stat held {};
        struct stat named {};
        if (fstat(made.get(), &held) == 0 && lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return made;
    }
    errno = EEXIST;
    return Descriptor(-1);
}

bool SiblingName::hold(int descriptor)
{
    // A lock of the file itself, which the kernel drops with the last descriptor, and so with a killed run.
    while (flock(descriptor, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

std::multimap<std::string, std::string> SiblingName::findLeftovers(const std::string& folder)
{
    std::multimap<std::string, std::string> found;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
    if (!listing)
        return found;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string_view name(entry->d_name);
        // A dot, the leaf, a dot and the letters.
        if (name.size() <= kDots + kTempLetters || name[0] != '.')
            continue;
        const std::string_view leaf = name.substr(1, name.size() - kDots - kTempLetters);
        if (isOneOf(leaf, name) && isOwnLeftover(dirfd(listing.get()), entry->d_name))
            found.emplace(leaf, name);
    }
    return found;
}

void SiblingName::removeIfUnheld(const std::string& folder, const std::string& entry)
{
    const Descriptor listing(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return;
    // Some systems lend a lock of the whole file only to a descriptor open for writing.
    const Descriptor file(
        openat(listing.get(), entry.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file || flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat held {};
    struct stat named {};
    if (fstat(file.get(), &held) == 0 && fstatat(listing.get(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino && S_ISREG(held.st_mode) && held.st_nlink == 1)
        unlinkat(listing.get(), entry.c_str(), 0);
}
