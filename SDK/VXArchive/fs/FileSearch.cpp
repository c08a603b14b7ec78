/*
 * Finds files on disk that match a pattern and keeps them as a list to be read by index.
 * FileSearch::find normalises the pattern, turns it into a SearchPlan and runs one Walk, which
 * lists folder after folder, asks the plan and the listener about entries and appends those
 * accepted. Stored names are made during the walk, so the conversion, the storage mode and the
 * relative path must be set before the search. Each search discards the results of the one before.
 */
#include "fs/FileSearch.h"

#include "fs/FileFind.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/SearchPlan.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXFileException.h>
#include <Arcavel/VXListeners.h>

#include <cerrno>

/// One breadth-first walk, which adds its results to the search.
class FileSearch::Walk {
public:
    // nameBase() reads m_search and m_plan, so m_nameBase has to stay declared behind both:
    // members are initialised in the order of their declaration.
    Walk(FileSearch& search, const SearchPlan& plan, VXUINT32 flags, VXItemFilterListener* listener)
        : m_search(search), m_plan(plan), m_flags(flags), m_listener(listener), m_nameBase(nameBase())
    {}

    void run()
    {
        const auto start = FileSystem::getFileIdentity(m_plan.startFolder().c_str(), FileSystem::Links::follow);
        m_folders.push_back({L"", 0, start.value_or(VXFileIdentity{}), nullptr});
        // The queue grows while it is walked, so its size is read anew each time. Adding at the
        // end of a deque leaves references to its elements valid, which m_folder and the parent
        // pointers rely on; a vector would move them.
        for (size_t next = 0; next < m_folders.size(); ++next) {
            m_folder = &m_folders[next];
            m_folderPath = m_plan.startFolder() + m_folder->relativePath;
            if (!goesOn(notifyBegin()))
                return;
            listFolder();
            if (!goesOn(notifyEnd()))
                return;
        }
    }

private:
    struct Folder {
        std::wstring relativePath; ///< empty, or ending in a slash
        size_t depth;
        VXFileIdentity identity;
        const Folder* parent;
    };

    VXUINT32 notifyBegin() const
    {
        if (!m_search.m_context)
            return VX_S_OK;
        return m_search.m_context->notifyProgressBegin(m_search.m_archive, nullptr, VX_PROGRESS_FILE_SEARCH,
                                                       m_folderPath.c_str(), 0);
    }

    VXUINT32 notifyEnd() const
    {
        if (!m_search.m_context)
            return VX_S_OK;
        return m_search.m_context->notifyProgressEnd(m_search.m_archive, nullptr, VX_PROGRESS_FILE_SEARCH,
                                                     m_folderPath.c_str(), VX_S_OK);
    }

    // A cancelled walk ends quietly and keeps what it has found, while an abort leaves the search
    // as an exception.
    static bool goesOn(VXUINT32 retCode)
    {
        VX_RAISE_IF(retCode == VX_E_ABORT, VX_E_ABORT);
        return retCode != VX_E_CANCEL;
    }

    void listFolder()
    {
        FileFind listing;
        for (bool found = listing.find((m_folderPath + m_plan.listingPattern()).c_str()); found;
             found = listing.next()) {
            if (!listing.isDots())
                visit(listing);
        }
        // A folder that does not exist, or vanished since it was met, simply has no matches. Other
        // errors are recorded, and the walk goes on with the next folder.
        if (const int error = listing.getError(); error != 0 && !isMissing(error))
            m_search.m_unreadFolders.push_back({m_folderPath.c_str(), vxLookupError(error)});
    }

    /// Bytes that are invalid in the locale turn into "?": such a folder is there, but cannot be found by its name.
    bool isMissing(int error) const
    {
        return (error == ENOENT || error == ENOTDIR) && m_folder->relativePath.find(L'?') == std::wstring::npos;
    }

    void visit(const FileFind& entry)
    {
        entry.getName(m_entryName, VX_NAME_CONVERT_NONE);
        // The name is checked first, because it spares a status call for entries that are neither
        // wanted nor possibly a folder.
        const bool wantedAsFile = m_plan.wantsFile(m_entryName, m_folder->depth);
        if (!wantedAsFile && !entry.mayLeadToFolder())
            return;

        VXStat target(nullptr, VX_STAT_NONE);
        VXStat link(nullptr, VX_STAT_NONE);
        VXFileIdentity identity;
        entry.getStat(target, VX_NAME_CONVERT_NONE, m_flags & VX_SEARCH_FOLLOW_LINKS ? nullptr : &link, &identity);
        // The record of the link goes first when it was filled in. With VX_SEARCH_FOLLOW_LINKS it
        // is never asked for, so the target decides.
        VXStat& stat = link.getUsageMask() != VX_STAT_NONE ? link : target;
        m_fullPath.assign(m_folderPath).append(m_entryName.view());

        if (!stat.isFolder()) {
            if (wantedAsFile)
                offer(stat);
        } else if (m_plan.entersFolder(stat, m_folder->depth) && !closesCycle(identity)) {
            // The folder is queued before it is offered, so it is walked even if the filter or the
            // listener turns it down as a result. From the start folder at depth 0, "docs" is
            // queued as "docs/" at depth 1.
            m_folders.push_back({std::wstring(relativePath()) + L'/', m_folder->depth + 1, identity, m_folder});
            if (m_flags & VX_SEARCH_FOLDERS)
                offer(stat);
        }
    }

    // Points into m_fullPath, so it holds only until the next entry is visited.
    VXCSTR relativePath() const { return m_fullPath.c_str() + m_plan.startFolder().size(); }

    // Only the chain of parents is compared. A folder reached twice by separate ways is listed
    // twice, but a link back to a folder above it would never end and is not entered.
    bool closesCycle(const VXFileIdentity& identity) const
    {
        for (const Folder* ancestor = m_folder; ancestor && m_plan.recurses(); ancestor = ancestor->parent) {
            if (ancestor->identity == identity)
                return true;
        }
        return false;
    }

    void offer(VXStat& stat)
    {
        if (!m_plan.accepts(stat, relativePath(), m_fullPath.c_str()))
            return;
        // Read before the record goes to the listener and is moved into the list, and kept beside
        // it, so that it outlasts takeItem.
        const VXUINT32 attributes = stat.getAttributes();
        makeStoredName(stat.getName());
        if (listenerAccepts(stat))
            m_search.m_itemList.push_back({std::move(stat), relativePath(), attributes});
    }

    bool listenerAccepts(VXStat& stat) const
    {
        if (!m_listener)
            return true;
        const VXUINT32 answer =
            m_listener->onFilterItem(m_search.m_archive, m_fullPath.c_str(), stat, VXItemFilterListener::FILTER_ADD);
        // The exception bypasses the closing call in run(), so the progress begun for this folder
        // is ended here. Any other answer but VX_S_OK only drops the item.
        if (answer == VX_E_ABORT) {
            notifyEnd();
            vxRaise(VX_E_ABORT);
        }
        return answer == VX_S_OK;
    }

    /// The folder that stored names are relative to, converted as they are.
    VXString nameBase() const
    {
        // The base needs the same conversion as the full paths, or it would no longer match their
        // beginning and could not be cut off.
        VXString base(m_search.m_store == VX_PATH_STORE_RELATIVE ? m_search.m_relativePath : m_plan.startFolder());
        if (m_search.m_conversion != VX_NAME_CONVERT_NONE && !base.isEmpty())
            vxFileNameConvertPath(base, m_search.m_conversion);
        return base;
    }

    void makeStoredName(VXString& name) const
    {
        const VX_PATH_STORE store = m_search.m_store;
        if (m_search.m_conversion != VX_NAME_CONVERT_NONE) {
            VXString converted(m_fullPath);
            vxFileNameConvertPath(converted, m_search.m_conversion);
            vxFileNameTrimPath(name, store, m_nameBase, converted);
        } else if (store == VX_PATH_STORE_RELATIVE || store == VX_PATH_STORE_SPECIFY) {
            vxFileNameTrimPath(name, store, m_nameBase, m_fullPath.c_str());
        } else if (store == VX_PATH_STORE_FULL) {
            name = m_fullPath.c_str();
        }
    }

    FileSearch& m_search;
    const SearchPlan& m_plan;
    VXUINT32 m_flags;
    VXItemFilterListener* m_listener;
    VXString m_nameBase;
    /// Every folder met so far, in the order of the walk. Those already listed stay, as the ancestors of the rest.
    std::deque<Folder> m_folders;
    const Folder* m_folder = nullptr;
    std::wstring m_folderPath;
    VXString m_entryName;
    std::wstring m_fullPath;
};

VXFileSearchPtr vxCreateFileSearch(VXArchiveContext* context, VXArchiveRootFolder* archive)
{
    return FileSearch::create(context, archive);
}

VXFileSearchPtr FileSearch::create(VXArchiveContext* context, VXArchiveRootFolder* archive)
{
    return vxMake<FileSearch>(context, archive);
}

FileSearch::FileSearch(VXArchiveContext* context, VXArchiveRootFolder* archive) : m_context(context), m_archive(archive)
{}

FileSearch::~FileSearch() = default;

void FileSearch::setRelativePath(VXCSTR folder)
{
    VXString fullPath;
    if (folder)
        FileSystem::getFullPathNoResolveLinks(fullPath, folder);
    m_relativePath = fullPath.view();
    // With a null folder the path has to stay empty, as this is how baseFolder() knows to use the
    // current folder.
    if (folder)
        endInSlash(m_relativePath);
}

std::wstring FileSearch::baseFolder() const
{
    if (!m_relativePath.empty())
        return m_relativePath;
    VXString current;
    std::wstring folder(g_pFileSystem->getCurrentFolder(current).view());
    endInSlash(folder);
    return folder;
}

/// The folder that lies `levels` above the base. Names are stored relative to it, since they cannot begin with "..".
std::wstring FileSearch::climb(VXUINT32 levels)
{
    const std::wstring base = baseFolder();
    // The root counts as a component: "/a/b/c/" has 4, so 2 levels up leaves 2, which is "/a/".
    // Climbing too far stops at the first component.
    const VXUINT32 count = vxFileNameGetPathComponentCount(base.c_str());
    VXString folder;
    vxFileNameGetPathComponents(folder, base.c_str(), count > levels ? count - levels : 1);
    // The new mode and base remain set after the search. They must be in place before the Walk is
    // built, which reads both for its name base.
    if (m_store == VX_PATH_STORE_SPECIFY) {
        m_store = VX_PATH_STORE_RELATIVE;
        setRelativePath(folder);
    }
    return folder.c_str();
}

VXUINT32 FileSearch::find(VXCSTR pattern, VXUINT32 flags, VXItemFilter* filter, VXItemFilterListener* listener)
{
    VX_RAISE_IF(!pattern, VX_E_INVALID_PARAMETER, "pattern == __null");
    VXString normalised;
    // The parent count lies above all other result bits, so the shift leaves it alone: "../../x"
    // gives 2 and the pattern "x".
    const VXUINT32 climbs = vxFileNameTrimName(normalised, pattern, VX_OS_NONE, 0) >> VX_TRIM_PARENT_COUNT_SHIFT;
    m_itemList.clear();
    m_unreadFolders.clear();
    m_searchPath.clear();

    const bool absolute = normalised.startsWith(L'/');
    // There is nothing above the root, so parents left over in an absolute pattern are ignored:
    // "/../x" searches for "/x".
    const std::wstring climbedTo = climbs != 0 && !absolute ? climb(climbs) : L"";
    const SearchPlan plan(climbedTo + normalised.c_str(), climbedTo.size(), absolute ? L"" : baseFolder(), flags,
                          filter);
    m_searchPath = plan.startFolder();
    Walk(*this, plan, flags, listener).run();
    return getCount();
}

void FileSearch::getItem(VXUINT32 index, VXStat& stat) const
{
    VX_RAISE_IF(index >= m_itemList.size(), VX_E_INVALID_PARAMETER);
    stat = m_itemList[index].stat;
}

void FileSearch::getFileName(VXUINT32 index, VXString& name) const
{
    VX_RAISE_IF(index >= m_itemList.size(), VX_E_INVALID_PARAMETER);
    name = m_searchPath.c_str();
    name += m_itemList[index].relativePath;
}

void FileSearch::takeItem(VXUINT32 index, VXString& name, VXStat& stat)
{
    // This also checks the index, so it has to come before the item is touched.
    getFileName(index, name);
    SearchItem& item = m_itemList[index];
    stat = std::move(item.stat);
    item.stat = VXStat();
    // The swap gives the memory back, which clear() need not do. The emptied item stays in the
    // list, so the other indexes still hold.
    std::wstring().swap(item.relativePath);
}

VXUINT32 FileSearch::getFileAttributes(VXUINT32 index) const
{
    VX_RAISE_IF(index >= m_itemList.size(), VX_E_INVALID_PARAMETER);
    return m_itemList[index].attributes;
}
