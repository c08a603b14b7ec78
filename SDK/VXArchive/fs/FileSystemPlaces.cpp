// Full paths, the current and the user's folder, and temporary entries.

#include "fs/FileSystem.h"

#include "fs/Descriptor.h"
#include "fs/PathText.h"
#include "fs/TempEntry.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileName.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <pwd.h>

namespace {

constexpr size_t kUsualPasswordEntrySize = 1024;

/// Takes over a text that the C library has allocated. Null, a failure, leaves `errno` as it is.
std::optional<std::string> takeText(char* text)
{
    const std::unique_ptr<char, decltype(&std::free)> owner(text, std::free);
    return text ? std::optional<std::string>(text) : std::nullopt;
}

std::optional<std::string> currentFolder()
{
    return takeText(getcwd(nullptr, 0));
}

std::optional<std::string> resolve(const std::string& path)
{
    return takeText(realpath(path.c_str(), nullptr));
}

/// For an absolute path whose last component does not exist yet.
std::optional<std::string> resolveParent(std::string path)
{
    dropTrailingSlashes(path);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const auto parent = resolve(path.substr(0, slash + 1));
    if (!parent)
        return std::nullopt;
    return (*parent == "/" ? "" : *parent) + path.substr(slash);
}

std::string systemTempFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

/// Lets `create` fill in a template in `folder` or, failing that, in the temporary folder. Returns the new name.
template <typename Create>
std::string makeTempEntry(VXCSTR folder, Create create, std::source_location where = std::source_location::current())
{
    if (folder && *folder) {
        if (std::string name = tempTemplateIn(vxNarrow(folder)); create(name.data()))
            return name;
    }
    std::string name = tempTemplateIn(systemTempFolder());
    if (!create(name.data()))
        vxRaiseSystemError(folder, errno, where);
    return name;
}

std::string homeInPasswordDatabase()
{
    std::vector<char> buffer(kUsualPasswordEntrySize);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(2 * buffer.size());
    return found && found->pw_dir ? found->pw_dir : "";
}

} // namespace

void FileSystem::getFullPath(VXString& fullPath, VXCSTR path)
{
    VX_RAISE_IF(!path || path == fullPath.str(), VX_E_INVALID_PARAMETER, "path == __null || path == fullPath.str()");
    std::string name = vxNarrow(path);
    if (const auto current = name.starts_with('/') ? std::nullopt : currentFolder())
        name = *current + '/' + name;

    auto resolved = resolve(name);
    if (!resolved && errno == ENOENT)
        resolved = resolveParent(name);
    if (!resolved)
        vxRaiseSystemError(path, errno);
    fullPath = VXString(*resolved);
}

void FileSystem::getFullPathNoResolveLinks(VXString& fullPath, VXCSTR path)
{
    VX_RAISE_IF(!path || path == fullPath.str(), VX_E_INVALID_PARAMETER, "path == __null || path == fullPath.str()");
    std::wstring absolute = path;
    if (const auto current = absolute.starts_with(L'/') ? std::nullopt : currentFolder())
        absolute = std::wstring(vxView(VXString(*current))) + L'/' + absolute;
    vxFileNameTrimName(fullPath, absolute.c_str(), VX_OS_UNIX_FAMILY, 0);
}

void FileSystem::getShortPath(VXString& shortPath, VXCSTR path)
{
    getLongPath(shortPath, path);
}

void FileSystem::getLongPath(VXString& longPath, VXCSTR path)
{
    VX_RAISE_IF(!path, VX_E_INVALID_PARAMETER, "!path");
    longPath = path;
}

VXString& FileSystem::getCurrentFolder(VXString& folder)
{
    const auto current = currentFolder();
    if (!current)
        vxRaiseSystemError(nullptr, errno);
    return folder = VXString(*current);
}

std::string FileSystem::homeFolder()
{
    const std::scoped_lock lock(m_homeLock);
    if (m_homeFolder.empty())
        m_homeFolder = homeInPasswordDatabase();
    if (const char* home = m_homeFolder.empty() ? std::getenv("HOME") : nullptr)
        m_homeFolder = home;
    return m_homeFolder;
}

VXBOOL FileSystem::getUserDirectory(VXString& folder, VXUINT32 flags)
{
    VX_RAISE_IF(flags != 0, VX_E_INVALID_PARAMETER, "flags != 0");
    folder = VXString(homeFolder());
    return !folder.isEmpty();
}

VXBOOL FileSystem::getUserDirectoryA(VXBuffer& folder, VXUINT32 flags)
{
    VX_RAISE_IF(flags != 0, VX_E_INVALID_PARAMETER, "flags != 0");
    folder.release();
    const std::string home = homeFolder();
    if (!home.empty())
        folder.append(home.c_str(), VX_NPOS);
    return !home.empty();
}

VXString& FileSystem::getTempPath(VXString& path)
{
    const VXString folder(systemTempFolder());
    // A folder that cannot be reached (its parent missing too, or not to be searched) is named as it is given, so
    // that whatever is to be written there fails naming it, and the runs that write nothing there go on.
    try {
        getFullPath(path, folder);
    } catch (const VXFileException&) {
        getFullPathNoResolveLinks(path, folder);
    }
    return path;
}

VXString& FileSystem::getTempName(VXString& name, VXCSTR folder)
{
    VX_RAISE_IF(!folder || !*folder, VX_E_INVALID_PARAMETER, "(path == __null) || (*path == L'\\0')");
    const auto tryName = [](char* path) {
        const Descriptor file(mkostemp(path, O_CLOEXEC));
        return file && unlink(path) == 0;
    };
    return name = VXString(makeTempEntry(folder, tryName));
}

VXUINT32 FileSystem::getTempFile(FILE** file, VXString& name, VXCSTR folder, VXUINT32 flags)
{
    VX_RAISE_IF(flags != 0, VX_E_INVALID_PARAMETER, "flags != 0");
    int created = -1;
    const std::string localName =
        makeTempEntry(folder, [&](char* path) { return (created = mkostemp(path, O_CLOEXEC)) >= 0; });
    Descriptor descriptor(created);
    name = VXString(localName);
    *file = fdopen(descriptor.get(), "w+");
    if (!*file)
        return VX_E_CANCEL;
    descriptor.release();
    return VX_S_OK;
}

VXString& FileSystem::createTempFolder(VXString& name, VXCSTR folder)
{
    return name = VXString(makeTempEntry(folder, mkdtemp));
}
