#include "certs/tokens/TrustedFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kRoot = 0;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

bool isOwnedByUs(const struct stat& status)
{
    return status.st_uid == kRoot || status.st_uid == geteuid();
}

/// Empty when the folder at `path` cannot be used to replace what lies in it.
std::string checkFolder(const std::string& path)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
        return "the folder " + path + " cannot be examined";
    if (!isOwnedByUs(status))
        return "the folder " + path + " belongs to another user";
    // In a folder such as /tmp others may add names, but not rename or remove ours.
    if ((status.st_mode & kWritableByOthers) && !(status.st_mode & S_ISVTX))
        return "the folder " + path + " can be written by others";
    return {};
}

std::string checkFile(const std::string& path)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
        return "it cannot be examined";
    if (!S_ISREG(status.st_mode))
        return "it is not a regular file";
    if (!isOwnedByUs(status))
        return "it belongs to another user";
    if (status.st_mode & kWritableByOthers)
        return "it can be written by others";
    return {};
}

} // namespace

TrustedFile vxCheckTrustedFile(const std::string& path)
{
    if (!path.starts_with('/'))
        return {.refusal = "it is not named by an absolute path"};
    const std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), std::free);
    if (!real)
        return {.refusal = errno == ENOENT ? "" : "it cannot be examined"};

    const std::string resolved = real.get();
    std::string refusal = checkFile(resolved);
    for (std::size_t end = resolved.rfind('/'); refusal.empty(); end = resolved.rfind('/', end - 1)) {
        refusal = checkFolder(end == 0 ? "/" : resolved.substr(0, end));
        if (end == 0)
            break;
    }
    return refusal.empty() ? TrustedFile{.resolved = resolved} : TrustedFile{.refusal = refusal};
}
