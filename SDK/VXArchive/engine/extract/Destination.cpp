#include "engine/extract/Destination.h"

#include "fs/FileSystem.h"
#include "fs/SiblingName.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXFileException.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

/// The links and special files that the extractions of one run have created.
class ExtractedLinks final : public VXInterface<ExtractedLinks, VX_IID_EXTRACTED_LINKS> {
public:
    std::set<VXFileIdentity> entries;
};

namespace {

constexpr VXCSTR kExtractedLinksName = L"vx_ExtractedLinks";

/// As many as the kernel follows in one path.
constexpr unsigned kMaxLinks = 40;

/// Takes the text up to the first slash off `path`.
template <class Char>
std::basic_string_view<Char> takeComponent(std::basic_string_view<Char>& path)
{
    const auto component = path.substr(0, path.find(Char{'/'}));
    path.remove_prefix(std::min(component.size() + 1, path.size()));
    return component;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

uid_t effectiveUser()
{
    static const uid_t s_user = geteuid();
    return s_user;
}

std::optional<std::string> readLink(const std::string& path)
{
    char text[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    if (length <= 0 || length == sizeof text)
        return std::nullopt;
    return std::string(text, length);
}

} // namespace

Destination::Destination(VXArchiveContext* context, VXArchiveRootFolder* archive, VXCSTR path) : m_archive(archive)
{
    if (context)
        m_extracted = vx_qi<ExtractedLinks>(context->getObject(kExtractedLinksName));
    if (!m_extracted) {
        m_extracted = vxMake<ExtractedLinks>();
        if (context)
            context->setObject(kExtractedLinksName, m_extracted);
    }
    m_root = resolve(vxNarrow(path), false);
}

Destination::~Destination() = default;

bool Destination::climbsOut(VXCSTR name)
{
    std::wstring_view rest = vxView(name);
    if (rest.starts_with(L'/'))
        return true;
    while (!rest.empty()) {
        const std::wstring_view component = takeComponent(rest);
        // A last "." would stand for the folder itself, which no item may take the place of.
        if (component == L".." || (component == L"." && rest.empty()))
            return true;
    }
    return false;
}

void Destination::checkFolder(VXCSTR folder)
{
    if (m_extracted->entries.empty() || m_checkedFolder == vxView(folder))
        return;
    if (!resolve(vxNarrow(folder), true))
        vxRaiseFile(VX_E_FILE_ACCESS_DENIED, folder);
    m_checkedFolder = vxView(folder);
}

void Destination::checkParent(VXCSTR path)
{
    // With a slash at its end, the system takes the last component for a folder too.
    if (!m_extracted->entries.empty())
        checkFolder(VXString(vxView(path).substr(0, vxView(path).rfind(L'/') + 1)));
}

void Destination::noteExtracted(VXCSTR path)
{
    const auto identity = FileSystem::getFileIdentity(path, FileSystem::Links::keep);
    if (!identity) {
        // A link that could not be recognised later must not stay.
        g_pFileSystem->deleteFile(path);
        vxRaiseFile(VX_E_FILE_CANNOT_CREATE_LINK, path);
    }
    m_extracted->entries.insert(*identity);
    m_checkedFolder.reset();
}

bool Destination::wasExtracted(VXCSTR path) const
{
    const auto identity = FileSystem::getFileIdentity(path, FileSystem::Links::keep);
    return identity && m_extracted->entries.contains(*identity);
}

void Destination::noteCreated(VXCSTR path, VXCSTR entry)
{
    if (const auto identity = FileSystem::getFileIdentity(path, FileSystem::Links::keep))
        m_created.emplace(*identity, vxView(entry));
}

bool Destination::wasCreated(VXCSTR path, VXCSTR entry) const
{
    const auto identity = FileSystem::getFileIdentity(path, FileSystem::Links::keep);
    return identity && m_created.contains({*identity, std::wstring(vxView(entry))});
}

void Destination::noteFolderMade(VXCSTR path)
{
    if (const auto identity = FileSystem::getFileIdentity(path, FileSystem::Links::keep))
        m_madeFolders.insert(*identity);
}

bool Destination::madeFolder(VXCSTR path) const
{
    // Asked of every file that is there already, which costs a look at it only where this run has made a folder.
    if (m_madeFolders.empty())
        return false;
    const auto identity = FileSystem::getFileIdentity(path, FileSystem::Links::keep);
    return identity && m_madeFolders.contains(*identity);
}

bool Destination::isArchiveFile(VXCSTR path)
{
    if (!m_archiveFiles)
        m_archiveFiles.emplace(m_archive);
    return m_archiveFiles->containsEntry(path);
}

bool Destination::isArchiveFile(const VXFileIdentity& file)
{
    if (!m_archiveFiles)
        m_archiveFiles.emplace(m_archive);
    return m_archiveFiles->contains(file);
}

Destination::FolderRights& Destination::rightsOf(const std::string& folder)
{
    if (m_folder && m_folder->path == folder)
        return *m_folder;
    FolderRights& rights = m_folder.emplace(FolderRights{.path = folder});
    struct stat status {};
    rights.writable =
        faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 && stat(folder.c_str(), &status) == 0;
    rights.sticky = (status.st_mode & S_ISVTX) != 0;
    rights.owner = status.st_uid;
    return rights;
}

bool Destination::mayGiveName(const std::string& path, const struct stat& existing)
{
    const FolderRights& rights = rightsOf(folderOf(path));
    const uid_t user = effectiveUser();
    return rights.writable && (!rights.sticky || user == 0 || existing.st_uid == user || rights.owner == user);
}

bool Destination::hasRoomFor(const std::string& path, VXUINT64 size)
{
    FolderRights& rights = rightsOf(folderOf(path));
    // Half of what was free leaves room for what the system keeps for itself and for what others write meanwhile.
    if (!rights.free || rights.claimed + size > *rights.free / 2) {
        struct statvfs volume {};
        if (statvfs(rights.path.c_str(), &volume) != 0)
            return true;
        rights.free = static_cast<VXUINT64>(volume.f_bavail) * volume.f_frsize;
        rights.claimed = 0;
    }
    rights.claimed += size;
    return size <= *rights.free;
}

bool Destination::fitsInPlaceOf(const std::string& path, VXUINT64 size, VXUINT64 oldBytes)
{
    FolderRights& rights = rightsOf(folderOf(path));
    struct statvfs volume {};
    if (statvfs(rights.path.c_str(), &volume) != 0)
        return false;
    rights.free = static_cast<VXUINT64>(volume.f_bavail) * volume.f_frsize;
    rights.claimed = 0;
    return size <= *rights.free + oldBytes;
}

void Destination::removeLeftoversOf(const std::string& path)
{
    const std::string folder = folderOf(path);
    auto listed = m_leftovers.find(folder);
    if (listed == m_leftovers.end())
        listed = m_leftovers.emplace(folder, SiblingName::findLeftovers(folder)).first;
    const std::size_t slash = path.rfind('/');
    const auto [first, last] = listed->second.equal_range(slash == std::string::npos ? path : path.substr(slash + 1));
    for (auto leftover = first; leftover != last; ++leftover)
        SiblingName::removeIfUnheld(folder, leftover->second);
    listed->second.erase(first, last);
}

std::optional<std::string> Destination::resolve(std::string_view path, bool confined) const
{
    char current[PATH_MAX] = "";
    if (!path.starts_with('/') && !getcwd(current, sizeof current))
        return std::nullopt;
    unsigned linksLeft = kMaxLinks;
    return resolve(std::string_view(current) == "/" ? "" : current, path, linksLeft, confined);
}

/// Walks `path` from `folder`, an absolute path without links in which the root is empty, and returns the same for its
/// end. Parts that are missing count as the folders that they will become. There is no result when the way cannot be
/// followed or, if `confined`, when an extracted link on it does not end in the destination.
std::optional<std::string> Destination::resolve(std::string folder, std::string_view path, unsigned& linksLeft,
                                                bool confined) const
{
    if (path.starts_with('/'))
        folder.clear();
    while (!path.empty()) {
        const std::string_view component = takeComponent(path);
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            folder.erase(std::min(folder.rfind('/'), folder.size()));
            continue;
        }

        std::string entry = folder + '/' + std::string(component);
        struct stat status {};
        // Any other failure hides what is there. Links can make a short path resolve to one too long to examine.
        if (lstat(entry.c_str(), &status) != 0 && errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        if (!S_ISLNK(status.st_mode)) {
            folder = std::move(entry);
            continue;
        }

        const auto text = readLink(entry);
        if (!text || linksLeft == 0)
            return std::nullopt;
        auto end = resolve(folder, *text, --linksLeft, confined);
        if (!end || (confined && m_extracted->entries.contains({status.st_dev, status.st_ino}) && !contains(*end)))
            return std::nullopt;
        folder = std::move(*end);
    }
    return folder;
}

bool Destination::contains(std::string_view resolved) const
{
    return m_root && resolved.starts_with(*m_root) &&
           (resolved.size() == m_root->size() || resolved[m_root->size()] == '/');
}
