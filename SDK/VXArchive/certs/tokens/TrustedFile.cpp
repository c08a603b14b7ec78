#include "certs/tokens/TrustedFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kRoot = 0;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
/// As many as the system itself follows in one path.
constexpr unsigned kMostLinks = 40;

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

/// Where a link points, as a path of its own; empty when it cannot be read.
std::string readLink(const std::string& path)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return {};
    target.resize(static_cast<std::size_t>(length));
    return target;
}

std::string parentOf(const std::string& folder)
{
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == folder.npos ? "/" : folder.substr(0, slash);
}

std::string joined(const std::string& folder, std::string_view name)
{
    return (folder == "/" ? folder : folder + "/") + std::string(name);
}

/// Walks a path as it is written, one name at a time, and follows each link where it lies: a link, or a folder on the
/// way, that another user could replace would let them choose the file, wherever its links lead in the end.
class PathWalk {
public:
    explicit PathWalk(std::string_view path) { push(path); }

    TrustedFile walk()
    {
        if (std::string refusal = checkFolder(m_folder); !refusal.empty())
            return {.refusal = refusal};
        while (!m_names.empty()) {
            const std::string name = std::move(m_names.back());
            m_names.pop_back();
            // The folder above has been checked on the way down, or lies above one that was.
            if (name == "..") {
                m_folder = parentOf(m_folder);
                continue;
            }
            const std::string path = joined(m_folder, name);
            struct stat status = {};
            if (lstat(path.c_str(), &status) != 0)
                return {.refusal = errno == ENOENT ? "" : "it cannot be examined"};
            std::string refusal;
            if (S_ISLNK(status.st_mode))
                refusal = follow(path, status);
            else if (m_names.empty())
                return (refusal = checkFile(path)).empty() ? TrustedFile{.resolved = path}
                                                           : TrustedFile{.refusal = refusal};
            else if (!S_ISDIR(status.st_mode))
                refusal = "it cannot be examined";
            else if ((refusal = checkFolder(path)).empty())
                m_folder = path;
            if (!refusal.empty())
                return {.refusal = refusal};
        }
        return {.refusal = "it is not a regular file"};
    }

private:
    /// Puts the names of `path` before those still to walk.
    void push(std::string_view path)
    {
        std::vector<std::string> names;
        for (std::size_t start = 0; start <= path.size();) {
            const std::size_t end = std::min(path.find('/', start), path.size());
            if (const std::string_view name = path.substr(start, end - start); !name.empty() && name != ".")
                names.emplace_back(name);
            start = end + 1;
        }
        m_names.insert(m_names.end(), names.rbegin(), names.rend());
    }

    std::string follow(const std::string& link, const struct stat& status)
    {
        if (!isOwnedByUs(status))
            return "the link " + link + " belongs to another user";
        const std::string target = readLink(link);
        if (target.empty() || ++m_links > kMostLinks)
            return "it cannot be examined";
        if (target.starts_with('/'))
            m_folder = "/";
        push(target);
        return {};
    }

    std::string m_folder = "/";
    std::vector<std::string> m_names; ///< Still to walk, the next one last.
    unsigned m_links = 0;
};

} // namespace

TrustedFile vxCheckTrustedFile(const std::string& path)
{
    if (!path.starts_with('/'))
        return {.refusal = "it is not named by an absolute path"};
    return PathWalk(path).walk();
}
