#include <Arcavel/VXXML.h>

#include "fs/Descriptor.h"

#include <Arcavel/VXException.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXStat.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr int kMaxLinks = 40;
/// Far more than any file of settings holds. A larger one is damaged, and is not read.
constexpr VXUINT64 kLargestFile = 16 << 20;

std::optional<std::string> readFile(VXCSTR path)
{
    // Opening a pipe that nobody writes to would wait for ever; a device or a pipe is no settings file anyway.
    struct stat entry;
    if (::stat(vxNarrow(path).c_str(), &entry) != 0 || !S_ISREG(entry.st_mode))
        return std::nullopt;

    VXUINT32 error = VX_S_OK;
    const VXStreamPtr stream = vxCreateFileStream(path, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING, &error);
    if (!stream)
        return std::nullopt;

    VXStat status;
    stream->getStat(&status);
    if (status.getSize() == 0 || status.getSize() > kLargestFile)
        return std::nullopt;

    std::string text(status.getSize(), '\0');
    if (stream->read(text.data(), static_cast<VXUINT32>(text.size())) != text.size())
        return std::nullopt;
    return text;
}

bool writeAll(const Descriptor& file, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(file.get(), text.data(), text.size());
        if (written > 0)
            text.remove_prefix(static_cast<size_t>(written));
        else if (written == 0 || errno != EINTR)
            return false;
    }
    return true;
}

bool closeChecked(Descriptor& file)
{
    return ::close(file.release()) == 0;
}

/// The entry that opening `path` would reach, which need not exist. Empty for a loop of links.
std::filesystem::path followLinks(std::filesystem::path path)
{
    for (int links = 0; links < kMaxLinks; ++links) {
        std::error_code notALink;
        const std::filesystem::path target = std::filesystem::read_symlink(path, notALink);
        if (notALink)
            return path;
        path = path.parent_path() / target;
    }
    return {};
}

bool writeSpecialFile(const char* path, std::string_view text)
{
    Descriptor file(::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY));
    return file && writeAll(file, text) && closeChecked(file);
}

bool overwriteFile(const char* path, std::string_view text)
{
    Descriptor file(::open(path, O_WRONLY | O_CLOEXEC));
    return file && ::fchmod(file.get(), kOwnerOnly) == 0 && writeAll(file, text) &&
           ::ftruncate(file.get(), static_cast<off_t>(text.size())) == 0 && closeChecked(file);
}

/// `existing` describes the file that is replaced, if there is one.
bool replaceFile(const std::filesystem::path& target, std::string_view text, const struct stat* existing)
{
    std::string temporary = target.parent_path() / ".vxXXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) {
        // A full disk is no reason to fall back: writing in place would fail too, and take the old content with it.
        const bool folderIsProtected = errno == EACCES || errno == EPERM || errno == EROFS;
        return existing && folderIsProtected && overwriteFile(target.c_str(), text);
    }

    // When the administrator saves a user's file, it must stay readable for that user.
    const bool keepOwner = existing && existing->st_uid != ::geteuid();
    const bool replaced = (!keepOwner || ::fchown(file.get(), existing->st_uid, existing->st_gid) == 0) &&
                          writeAll(file, text) && ::fsync(file.get()) == 0 && closeChecked(file) &&
                          ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!replaced)
        ::unlink(temporary.c_str());
    return replaced;
}

VXBOOL loadFile(VXCSTR path, VXXMLElementPtr& document, VXXMLElementPtr (*parse)(const char*))
{
    VX_RAISE_IF(!path, VX_E_INVALID_PARAMETER);
    std::optional<std::string> text;
    try {
        text = readFile(path);
    } catch (const VXException&) {
        return false;
    }
    if (!text)
        return false;
    document = parse(text->c_str());
    return document.isValid();
}

} // namespace

VXBOOL vxLoadXMLFile(VXCSTR path, VXXMLElementPtr& document)
{
    return loadFile(path, document, vxCreateXMLDocument);
}

VXBOOL vxLoadWholeXMLFile(VXCSTR path, VXXMLElementPtr& document)
{
    return loadFile(path, document, vxCreateWholeXMLDocument);
}

VXBOOL vxSaveXMLFile(VXCSTR path, const VXXMLElement& document)
{
    VX_RAISE_IF(!path, VX_E_INVALID_PARAMETER);
    const std::string text = document.toString(true);
    const std::string name = vxNarrow(path);

    struct stat status;
    const bool exists = ::stat(name.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode))
        return writeSpecialFile(name.c_str(), text);
    // Renaming would succeed over a write-protected file.
    if (exists && ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0)
        return false;

    const std::filesystem::path target = followLinks(name);
    return !target.empty() && replaceFile(target, text, exists ? &status : nullptr);
}
