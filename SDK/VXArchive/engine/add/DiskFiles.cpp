/*
 * Turns paths and patterns into files with the names they will have in the archive. A single path
 * goes through `examine` and then `admit`, which needs the stat that `examine` filled; a pattern
 * goes through `search`, which leaves naming and filtering to the file search. `forEachEntry`
 * walks one folder level, and its visitor calls it again to go deeper. The stack of open folders
 * is the only state that changes between calls, and it stops endless walks through links.
 */
#include "engine/add/DiskFiles.h"

#include "core/ScopeExit.h"
#include "engine/ArchiveProgress.h"
#include "fs/FileFind.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXCreateArchive.h>
#include <Arcavel/VXFileException.h>
#include <Arcavel/VXItemFilter.h>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace {

VXString unescape(std::wstring_view escaped)
{
    std::wstring plain;
    for (size_t index = 0; index < escaped.size(); ++index) {
        // A backslash is skipped and the character after it is taken as it is: `a\*b` becomes
        // `a*b`, and two backslashes become one. A single backslash at the end has nothing to
        // protect and is dropped, because the increment reaches the size.
        if (escaped[index] != L'\\' || ++index < escaped.size())
            plain += escaped[index];
    }
    return VXString(plain);
}

VXString converted(VXString path, VX_NAME_CONVERT rule)
{
    if (rule != VX_NAME_CONVERT_NONE && !path.isEmpty())
        vxFileNameConvertPath(path, rule);
    return path;
}

} // namespace

DiskFiles::DiskFiles(VXArchiveContext* context, VXArchiveRootFolder* archive, const VXItemOptions& options,
                     VXUINT32 flags)
    : m_context(context), m_archive(archive), m_options(options), m_flags(flags)
{}

// `fileName` must not be null, since a string view is built from it; `addFile` checks this
// beforehand.
std::optional<DiskFile> DiskFiles::examine(VXCSTR fileName) const
{
    DiskFile file{unescape(fileName)};
    // Starts with an empty usage mask, so that a mask that is set later shows that the path was a
    // link and that the link's own stat should replace the target's.
    VXStat link(nullptr, VX_STAT_NONE);
    if (file.path.isEmpty())
        return std::nullopt;
    if (!g_pFileSystem->getFileStat(file.stat, file.path, followsLinks() ? nullptr : &link)) {
        // A link that leads nowhere is still a link, as it is when a pattern finds it.
        if (followsLinks() || !FileSystem::getEntryStat(file.stat, file.path) || !S_ISLNK(file.stat.getMode()))
            return std::nullopt;
        return file;
    }
    if (link.getUsageMask() != VX_STAT_NONE)
        file.stat = link;
    return file;
}

bool DiskFiles::admit(DiskFile& file, VXCSTR itemName, const VXItemFilter* filter) const
{
    VXString fullPath;
    // Links stay unresolved, so the name patterns and the stored name refer to where the link is
    // and not to where it leads.
    FileSystem::getFullPathNoResolveLinks(fullPath, file.path);
    if (filter && !filter->isNameMatch(fullPath))
        return false;
    // A given `itemName` is used unchanged, without name conversion or path rules. The name is set
    // before the listener is asked, so the listener sees the one to be stored.
    file.stat.setName(itemName ? VXString(itemName) : storedName(file.stat.getName(), fullPath));

    const auto listener = m_context ? m_context->getFilterListener() : VXPtr<VXItemFilterListener>();
    return !listener || vxCheckAbort(listener->onFilterItem(m_archive, fullPath, file.stat,
                                                            VXItemFilterListener::FILTER_ADD)) == VX_S_OK;
}

VXString DiskFiles::storedName(const VXString& ownName, const VXString& fullPath) const
{
    const VX_NAME_CONVERT rule = m_options.getNameConvert();
    const VX_PATH_STORE storage = m_options.getPathStorage();
    const bool usesPath = !isFlat() && (m_flags & VX_ADD_USE_PATH);
    if (!usesPath || storage == VX_PATH_STORE_NONE || storage == VX_PATH_STORE_SPECIFY)
        return converted(ownName, rule);
    if (storage == VX_PATH_STORE_FULL)
        return converted(fullPath, rule);

    VXString name;
    // Both paths are converted by the same rule before they are compared. If only one were, the
    // relative path might no longer match the start of the full one.
    vxFileNameTrimPath(name, storage, converted(m_options.getRelativePath(), rule), converted(fullPath, rule));
    return name;
}

void DiskFiles::forEachEntry(VXCSTR folder, const std::function<void(DiskFile&)>& visit)
{
    const auto identity = FileSystem::getFileIdentity(folder, FileSystem::Links::follow);
    // Identities are compared instead of paths, because a link gives the same folder another path.
    // If `a/back` links to `a`, the identity of `a` is already on the stack and the walk stops
    // there. Only the folders now being walked are held, so a folder that is reached twice side by
    // side is visited twice.
    if (!identity || std::ranges::count(m_openFolders, *identity) > 0)
        return;
    m_openFolders.push_back(*identity);
    // Also runs when `visit` throws, for instance on an abort, so the stack always matches the
    // folders being walked.
    const ScopeExit leaveFolder([this] { m_openFolders.pop_back(); });
    // Listed first, so that a deep tree does not keep a descriptor open for every level.
    for (DiskFile& entry : list(folder))
        visit(entry);
}

std::vector<DiskFile> DiskFiles::list(VXCSTR folder) const
{
    VXString everything;
    vxFileNameMakePath(everything, folder, L"*");

    std::vector<DiskFile> entries;
    FileFind finder;
    for (bool found = finder.find(everything); found; found = finder.next()) {
        if (finder.isDots())
            continue;
        DiskFile entry;
        VXStat link(nullptr, VX_STAT_NONE);
        finder.getStat(entry.stat, m_options.getNameConvert(), followsLinks() ? nullptr : &link);
        if (link.getUsageMask() != VX_STAT_NONE)
            entry.stat = link;
        if (!entry.stat.has(VX_STAT_ATTRIBUTES))
            continue;
        VXString name;
        // The path needs the unconverted name, or the file could not be found on disk again. The
        // converted name is only in the stat.
        finder.getName(name, VX_NAME_CONVERT_NONE);
        vxFileNameMakePath(entry.path, folder, name);
        entries.push_back(std::move(entry));
    }
    // `ENOENT` is not reported as an unread folder. After any other error, the entries found so
    // far are still returned, unless the report ends in an abort.
    if (const int error = finder.getError(); error != 0 && error != ENOENT)
        reportUnreadFolder(folder, vxLookupError(error));
    return entries;
}

VXFileSearchPtr DiskFiles::search(VXCSTR pattern, VXItemFilter* filter) const
{
    VX_RAISE_IF(!pattern, VX_E_INVALID_PARAMETER);
    VXFileSearchPtr search = vxCreateFileSearch(nullptr, m_archive);
    search->setNameConvert(m_options.getNameConvert());
    // A flat archive overrides the path storage of the options. If neither condition holds, the
    // search keeps its own setting, which the recursion flags below read back.
    if (isFlat() || (m_flags & VX_ADD_USE_PATH)) {
        search->setPathStorage(isFlat() ? VX_PATH_STORE_NONE : m_options.getPathStorage());
        search->setRelativePath(m_options.getRelativePath());
    }

    VXUINT32 flags = followsLinks() ? VX_SEARCH_FOLLOW_LINKS : 0;
    if (m_archive->getArchiveFlags() & VX_ARCHIVE_FLAG_CASE_SENSITIVE)
        flags |= VX_SEARCH_CASE_SENSITIVE;
    // Folders are asked for only if paths are stored. Recursing into a flat archive therefore
    // searches all levels but sets no folder flag.
    if (m_flags & VX_ADD_RECURSE)
        flags |= VX_SEARCH_RECURSE | (search->getPathStorage() != VX_PATH_STORE_NONE ? VX_SEARCH_FOLDERS : 0);

    const auto listener = m_context ? m_context->getFilterListener() : VXPtr<VXItemFilterListener>();
    search->find(pattern, flags, filter, listener);
    for (const VXFileSearch::UnreadFolder& folder : search->getUnreadFolders())
        reportUnreadFolder(folder.path, folder.status);
    return search;
}

void DiskFiles::maskAttributes(VXStat& stat) const
{
    // Additions are applied after the mask and so win over it: attributes 0x27 with mask 0x01 and
    // addition 0x20 give 0x21.
    stat.setAttributes((stat.getAttributes() & m_options.getAttributeMask()) | m_options.getAttributeAdd());
}

bool DiskFiles::isFlat() const
{
    return (m_archive->getArchiveFlags() & VX_ARCHIVE_FLAG_FLAT) != 0;
}

void DiskFiles::reportUnreadFolder(VXCSTR folder, VXUINT32 status) const
{
    vxCheckAbort(ArchiveProgress(m_context, m_archive).end(nullptr, VX_PROGRESS_SAVE_ITEM_LINK, folder, status));
}
