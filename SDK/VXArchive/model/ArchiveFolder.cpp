/*
 * Files archive entries into a tree of sorted levels and finds them again by path. A path is
 * normalised by trimPath, walked component by component by walkPath, and its last component is
 * then looked up or inserted at the level reached. Files and folders lie in separate lists, both
 * searched by halving, so the insertions must keep them in the order of compareNames. An entry's
 * parent is the level's m_face, set on insertion and cleared when the entry is detached. Nothing
 * here locks.
 */
#include "model/ArchiveFolder.h"

#include "model/ArchiveFolderItem.h"
#include "model/ArchiveIterator.h"

#include <Arcavel/VXAltStream.h>
#include <Arcavel/VXException.h>
#include <Arcavel/VXFileName.h>
#include <Arcavel/VXSHLink.h>

namespace {

constexpr wchar_t kSeparator = L'/';
constexpr VXCSTR kNameOfNameless = L"no_name";

/// Cuts the next component, and the separators around it, off the front of `path`.
std::wstring_view takeComponent(std::wstring_view& path)
{
    // When only separators are left, the search yields npos; the clamp to size() matters because
    // remove_prefix beyond the end is undefined.
    const auto skipSeparators = [&path] {
        path.remove_prefix(std::min(path.find_first_not_of(kSeparator), path.size()));
    };
    skipSeparators();
    // For the last component find yields npos and substr takes all that is left. "/a//b" gives "a"
    // and leaves "b".
    const std::wstring_view component = path.substr(0, path.find(kSeparator));
    path.remove_prefix(component.size());
    // Trailing separators go too, so an empty rest tells walkPath that this was the last
    // component: "a/" leaves nothing behind.
    skipSeparators();
    return component;
}

size_t countComponents(std::wstring_view path)
{
    // The view is a copy, so the caller's path stays whole. A component is empty only when nothing
    // is left, which ends the loop: "a//b/c" counts 3.
    size_t count = 0;
    while (!takeComponent(path).empty())
        ++count;
    return count;
}

VXSHLink* asSymbolicLink(VXArchiveItem* item)
{
    // The flag is tested first, so an ordinary entry is never asked for the link interface. Links
    // of other kinds give null.
    VXSHLink* link = item->hasFlag(VX_ITEM_FLAG_LINK) ? vx_qi<VXSHLink>(item) : nullptr;
    return link && link->isLink() == VX_LINK_SYMBOLIC ? link : nullptr;
}

template <class T>
void detachAll(BlockList<T>& list)
{
    // Others may still hold an entry, so each one loses its parent before the list lets go of it.
    for (VXUINT32 i = 0; i < list.size(); ++i)
        list[i]->setParentFolder(nullptr);
    list.clear();
}

template <class T>
void detach(BlockList<T>& list, VXUINT32 index)
{
    list.take(index)->setParentFolder(nullptr);
}

} // namespace

ArchiveFolder::ArchiveFolder() = default;

ArchiveFolder::~ArchiveFolder()
{
    // Entries that outlive this level must not keep pointing at its face.
    removeAll();
}

VXPtr<VXIterator> ArchiveFolder::itemIterator(VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask)
{
    if (type == 0)
        return {};
    return vxCreateItemIterator(this, type, recurse, sort, excludeMask);
}

VXUINT32 ArchiveFolder::itemCount(VXUINT32 type, bool recurse)
{
    VXUINT32 count = 0;
    if (type & VX_ITEM_FLAG_FOLDER)
        count += m_folders.size();
    if (type & VX_ITEM_FLAG_NON_FOLDER)
        count += m_items.size();
    // The descent does not depend on the type: counting files alone still enters every folder. Two
    // files here and three in a sub-folder give 5, or 6 when folders count too.
    for (VXUINT32 i = 0; recurse && i < m_folders.size(); ++i)
        count += m_folders[i]->contents().itemCount(type, true);
    return count;
}

VXArchiveItem* ArchiveFolder::getItem(VXUINT32 index, VXUINT32 type)
{
    // The index runs through the folders first and then the files, as far as the type selects
    // them. With two folders and three files, index 3 becomes 1, the second file; with files alone
    // it is used as it stands. An index past the end gives null.
    if (type & VX_ITEM_FLAG_FOLDER) {
        if (index < m_folders.size())
            return m_folders[index];
        index -= m_folders.size();
    }
    return (type & VX_ITEM_FLAG_NON_FOLDER) && index < m_items.size() ? m_items[index] : nullptr;
}

bool ArchiveFolder::isDirty() const
{
    for (VXUINT32 i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->hasFlag(VX_ITEM_FLAG_DIRTY_MASK))
            return true;
    }
    for (VXUINT32 i = 0; i < m_folders.size(); ++i) {
        // The folder's own flag is asked before its contents, so a marked folder saves the
        // descent.
        if (m_folders[i]->hasFlag(VX_ITEM_FLAG_DIRTY_MASK) || m_folders[i]->contents().isDirty())
            return true;
    }
    return false;
}

void ArchiveFolder::rebindContents()
{
    for (VXUINT32 i = 0; i < m_items.size(); ++i)
        m_items[i]->setParentFolder(m_face);
    for (VXUINT32 i = 0; i < m_folders.size(); ++i) {
        ArchiveFolderItem* node = m_folders[i];
        node->setParentFolder(m_face);
        // The archive is set before the descent, because the deeper call hands on the m_archive of
        // its own level.
        node->setArchive(m_archive);
        node->contents().rebindContents();
    }
}

// Lookup

int ArchiveFolder::compareNames(VXCSTR a, VXCSTR b) const
{
    // A null name counts as an empty one and so sorts before all others.
    a = a ? a : L"";
    b = b ? b : L"";
    // The flag decides the order as well as equality. Changing it while a level has entries can
    // leave the lists in an order that search does not expect.
    return m_flags & VX_FOLDER_CASE_SENSITIVE ? VXString::compare(a, b) : VXString::compareIgnoreCase(a, b);
}

template <class T>
ArchiveFolder::Position ArchiveFolder::search(const BlockList<T>& list, VXCSTR name) const
{
    // A miss leaves low at the place where the name belongs. Looking for "d" in "a", "c", "e"
    // tests "c", then "e", and returns index 2, not found. The list must be sorted, or an entry
    // that is there may be missed.
    VXUINT32 low = 0;
    for (VXUINT32 high = list.size(); low < high;) {
        const VXUINT32 middle = low + (high - low) / 2;
        const int order = compareNames(name, list[middle]->getName());
        if (order == 0)
            return {middle, true};
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return {low, false};
}

VXArchiveItem* ArchiveFolder::findEntry(VXCSTR name, VXUINT32 type) const
{
    // When both kinds are asked for and share a name, the folder wins.
    if (type & VX_ITEM_FLAG_FOLDER) {
        if (const Position position = search(m_folders, name); position.found)
            return m_folders[position.index];
    }
    if (type & VX_ITEM_FLAG_NON_FOLDER) {
        if (const Position position = search(m_items, name); position.found)
            return m_items[position.index];
    }
    return nullptr;
}

VXArchiveItem* ArchiveFolder::findLinkedFolder(VXCSTR name) const
{
    // A link is filed among the files, so it is looked up there, and its target counts only if it
    // is a folder.
    VXArchiveItem* item = findEntry(name, VX_ITEM_FLAG_NON_FOLDER);
    VXSHLink* link = item ? asSymbolicLink(item) : nullptr;
    VXArchiveItem* target = link ? link->getLinkedItem(VX_LINK_ALLOW_PARENT) : nullptr;
    return target && target->hasFlag(VX_ITEM_FLAG_FOLDER) ? target : nullptr;
}

VXArchiveItem* ArchiveFolder::findAltStream(VXCSTR name, VXUINT32 flags)
{
    VXString baseName;
    VXString streamName;
    VX_ALT_STREAM_TYPE kind = VX_ALT_STREAM_NONE;
    if (!vxAltStreamParseName(name, baseName, kind, streamName))
        return nullptr;
    // The base is looked up at this level only. A folder node passes the request for a collection
    // on to its real item, so a virtual folder has no streams to offer.
    auto* streams = vx_qi<VXItemCollection>(findItemType(baseName.str(), flags));
    return streams ? streams->findItem(streamName.c_str(), VX_ITEM_FILES_AND_FOLDERS) : nullptr;
}

VXArchiveItem* ArchiveFolder::findItemType(VXCSTR name, VXUINT32 flags)
{
    // A real entry comes before any link. Links are tried only where addItem has marked the level,
    // a folder is wanted and the caller has not ruled them out.
    if (VXArchiveItem* item = findEntry(name, flags))
        return item;
    const bool followLinks =
        (m_flags & VX_FOLDER_HAS_SYMLINKS) && (flags & VX_ITEM_FLAG_FOLDER) && !(flags & VX_FIND_NO_LINKS);
    return followLinks ? findLinkedFolder(name) : nullptr;
}

VXArchiveItem* ArchiveFolder::findItemType(VXArchiveItem* item, VXUINT32 flags)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
    return findEntry(item->getName(), flags);
}

VXArchiveItem* ArchiveFolder::findItem(VXCSTR path, VXUINT32 flags)
{
    VX_RAISE_IF(!path, VX_E_INVALID_PARAMETER);
    VXString name;
    // For "docs/a.txt" this gives the level of "docs" and the name "a.txt". Nothing is created, so
    // a missing folder gives null.
    ArchiveFolder* level = parsePath(name, path, false, nullptr, flags & VX_FIND_NO_LINKS);
    if (!level || name.isEmpty())
        return nullptr;
    // A name that does not lead to a stream falls through to the ordinary lookup.
    if (flags & VX_ITEM_FLAG_HAS_ALT_STREAMS) {
        if (VXArchiveItem* stream = level->findAltStream(name, flags))
            return stream;
    }
    return level->findItemType(name.str(), flags);
}

// Paths

ArchiveFolder* ArchiveFolder::parentLevel() const
{
    // Only a folder node has a parent level. The face of a root is the archive, so the climb ends
    // there.
    const VXArchiveFolderItem* node = vx_qi<VXArchiveFolderItem>(m_face);
    return node ? vx_qi<ArchiveFolder>(node->getParentFolder()) : nullptr;
}

VXUINT32 ArchiveFolder::depth() const
{
    // The root has depth 0 and its direct sub-folders 1. Each call climbs the whole way up.
    VXUINT32 levels = 0;
    for (const ArchiveFolder* level = parentLevel(); level; level = level->parentLevel())
        ++levels;
    return levels;
}

VXUINT32 ArchiveFolder::trimRules() const
{
    // addItem tests its hints with the same rules as trimPath, so a path accepted there is one
    // that trimPath would leave unaltered.
    return VX_TRIM_REMOVE_TRAILING_SLASH | (m_face ? 0 : VX_TRIM_REMOVE_ROOT);
}

/// Returns the level from which the normalised path, in `normal`, is to be walked. `trimmed` may hold its text.
ArchiveFolder* ArchiveFolder::trimPath(VXString& trimmed, std::wstring_view& normal, VXCSTR path, VXUINT32* trimResult)
{
    VX_RAISE_IF(!path, VX_E_INVALID_PARAMETER);
    const VXUINT32 rules = trimRules();
    // Most paths are normal already, and then they need no copy.
    normal = path;
    VXUINT32 result = 0;
    if (vxFileNameIsTrimmed(normal, VX_OS_HOST, rules)) {
        // A path that counts as normal may still end in one slash. It is cut and reported as the
        // trimming function would do, since addItem turns "dir/" into a folder on the strength of
        // that bit.
        if (normal.ends_with(kSeparator)) {
            normal.remove_suffix(1);
            result = VX_TRIM_REMOVE_TRAILING_SLASH;
        }
    } else {
        result = vxFileNameTrimName(trimmed, path, VX_OS_HOST, rules);
        normal = trimmed.view();
    }
    if (trimResult)
        *trimResult = result;

    ArchiveFolder* start = this;
    // The original path is asked for its leading slash, because the trimmed text may have lost it.
    if (ArchiveFolder* root = m_face && *path == kSeparator ? vx_qi<ArchiveFolder>(m_archive) : nullptr)
        start = root;
    // The upper bits of the result count the steps to climb above the start. The climb stops at
    // the root: three steps from depth 1 climb one level.
    for (VXUINT32 climbs = result >> VX_TRIM_PARENT_COUNT_SHIFT; climbs > 0 && start->parentLevel(); --climbs)
        start = start->parentLevel();
    return start;
}

ArchiveFolder* ArchiveFolder::subFolder(VXCSTR name, bool create, bool noLinks)
{
    VXArchiveItem* found = findItemType(name, VX_ITEM_FLAG_FOLDER | (noLinks ? VX_FIND_NO_LINKS : 0));
    // The new folder is virtual until an entry for it arrives. Only folders are checked for a
    // clash, so a file of the same name does not prevent it.
    if (!found && create)
        found = insertFolder(ArchiveFolderItem::create(name, VX_NPOS), 0);
    // A node answers the request for ArchiveFolder with its contents, which turns the entry into
    // the next level.
    return vx_qi<ArchiveFolder>(found);
}

ArchiveFolder* ArchiveFolder::walkPath(VXString& name, std::wstring_view path, bool create, bool noLinks)
{
    // Checked before the first folder is made, so a path that is too deep leaves no part of itself
    // behind. From depth 2, "a/b/c" would reach 5.
    if (create)
        VX_RAISE_IF(depth() + countComponents(path) > kMaxDepth, VX_E_ARCHIVE_TOO_DEEP);

    for (ArchiveFolder* level = this;;) {
        const std::wstring_view component = takeComponent(path);
        name.truncate(0);
        name += component;
        // The last component is handed back without being looked up. "a/b/c" enters "a" and "b"
        // and returns the level of "b" with "c" in `name`.
        if (path.empty())
            return level;

        ArchiveFolder* next = level->subFolder(name, create, noLinks);
        if (!next)
            return nullptr;
        // A link may have led to a deeper place than the path shows.
        if (create && !noLinks && next->parentLevel() != level)
            VX_RAISE_IF(next->depth() + countComponents(path) > kMaxDepth, VX_E_ARCHIVE_TOO_DEEP);
        level = next;
    }
}

ArchiveFolder* ArchiveFolder::parsePath(VXString& name, VXCSTR path, bool create, VXUINT32* trimResult, bool noLinks)
{
    // `normal` may be a view into this string, so it has to live until the walk is done.
    VXString trimmed;
    std::wstring_view normal;
    ArchiveFolder* start = trimPath(trimmed, normal, path, trimResult);
    return start->walkPath(name, normal, create, noLinks);
}

ArchiveFolder* ArchiveFolder::levelFromHint(const FilingHint& hint, std::wstring_view folderPath) const
{
    // The start is compared as well, because the same text leads elsewhere from another level.
    return hint.start == this && hint.level && hint.folderPath == folderPath ? hint.level : nullptr;
}

// Insertion

VXArchiveItem* ArchiveFolder::addItem(VXArchiveItemUpdate* item, VXUINT32 flags, FilingHint* hint)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
    const VXCSTR path = item->getName() ? item->getName() : L"";
    // Both flags keep the path from being normalised, but only VX_INSERT_RAW_NAME lifts the clash
    // check between files and folders.
    const bool rawName = flags & (VX_INSERT_RAW_NAME | VX_INSERT_ONLY_ITEM);

    // A hint stands only for files with a normal path: the walk to their folder depends on nothing but its text.
    std::wstring_view folderPath;
    const bool hinted = hint && !rawName && !item->hasFlag(VX_ITEM_FLAG_FOLDER) &&
                        !vxView(path).ends_with(kSeparator) && vxFileNameIsTrimmed(path, VX_OS_HOST, trimRules());
    // The slash is included: "a/b/c.txt" gives "a/b/" and leaves "c.txt". Without a slash rfind
    // yields npos, which wraps to 0 when 1 is added, and the folder path is empty.
    if (hinted)
        folderPath = std::wstring_view(path, vxView(path).rfind(kSeparator) + 1);

    // Links are not followed, or an entry would be listed and saved under a path that it never had.
    VXString name;
    // Stays 0 for a raw path, so there a trailing slash alone does not make a folder.
    VXUINT32 trimResult = 0;
    ArchiveFolder* level = hinted ? levelFromHint(*hint, folderPath) : nullptr;
    if (level) {
        name = path + folderPath.size();
    } else {
        level = rawName ? walkPath(name, path, true, true) : parsePath(name, path, true, &trimResult, true);
        VX_RAISE_IF(!level, VX_E_NULL_POINTER);
        if (hint)
            *hint = hinted ? FilingHint{this, std::wstring(folderPath), level} : FilingHint{};
    }

    VXPtr<ArchiveFolderItem> node;
    if ((trimResult & VX_TRIM_REMOVE_TRAILING_SLASH) || item->hasFlag(VX_ITEM_FLAG_FOLDER))
        node = ArchiveFolderItem::create(item);
    // Without this bit findItemType would not look through the link.
    if (asSymbolicLink(item))
        level->m_flags |= VX_FOLDER_HAS_SYMLINKS;

    // This comes before the substitute name is given, so with both flags a nameless item without
    // data is dropped instead of being kept as "no_name".
    if (name.isEmpty() && (flags & VX_INSERT_SKIP_EMPTY) && item->getSize() == 0)
        return nullptr;
    if (name.isEmpty() && (flags & VX_INSERT_MAKE_UNIQUE)) {
        name = kNameOfNameless;
        item->setFlags(VX_ITEM_FLAG_RENAMED, 0);
    }
    item->setName(name.c_str());

    return flags & VX_INSERT_MAKE_UNIQUE ? level->insertUnique(item, node, flags)
                                         : level->insertUnlessTaken(item, node, flags);
}

VXArchiveItem* ArchiveFolder::insertUnlessTaken(VXArchiveItemUpdate* item, ArchiveFolderItem* node, VXUINT32 flags)
{
    // Here only the other kind is checked: a file "bin" is refused beside a folder "bin". A clash
    // within the same kind is left to insertItem or insertFolder.
    const VXUINT32 otherKind = node ? VX_ITEM_FLAG_NON_FOLDER : VX_ITEM_FLAG_FOLDER;
    if (!(flags & VX_INSERT_RAW_NAME) && findEntry(item->getName(), otherKind))
        return nullptr;
    return node ? insertFolder(node, flags) : insertItem(item, flags);
}

VXArchiveItem* ArchiveFolder::insertUnique(VXArchiveItemUpdate* item, ArchiveFolderItem* node, VXUINT32 flags)
{
    // The raw-name flag is taken out so that a name held by the other kind counts as taken too.
    if (VXArchiveItem* inserted = insertUnlessTaken(item, node, flags & ~VX_INSERT_RAW_NAME))
        return inserted;
    // Every try is checked, so a numbered name remembered from before can only save tries, never give one twice.
    // The numbers have no end: an archive is never refused for how often it repeats a name.
    const std::wstring stored(vxView(item->getName()));
    // The search for a free name goes on from the last number given at this level, or from the
    // name itself the first time.
    const auto last = m_lastNumbered.find(stored);
    VXString name = last == m_lastNumbered.end() ? VXString(stored.c_str()) : VXString(last->second.c_str());
    item->setFlags(VX_ITEM_FLAG_RENAMED, 0);
    for (;;) {
        vxFileNameIncrementName(name, VX_NAME_CONVERT_NONE);
        item->setName(name);
        if (VXArchiveItem* inserted = insertUnlessTaken(item, node, flags & ~VX_INSERT_RAW_NAME)) {
            // Remembered under the name before numbering, since that is what the next namesake
            // will bring.
            m_lastNumbered[stored] = vxView(name);
            return inserted;
        }
    }
}

// An appended item is reported as not found even if its name exists, so it lands beside its
// namesake. The test for an empty list must come before size() - 1, which would wrap. In "a", "c"
// the name "d" takes one comparison and goes to index 2, while "b" is searched for and goes to 1.
template <class T>
ArchiveFolder::Position ArchiveFolder::placeFor(const BlockList<T>& list, VXCSTR name, VXUINT32 flags) const
{
    // Names mostly arrive in order, and then one comparison does.
    if ((flags & VX_INSERT_APPEND) || list.empty() || compareNames(name, list[list.size() - 1]->getName()) > 0)
        return {list.size(), false};
    return search(list, name);
}

VXArchiveItem* ArchiveFolder::insertItem(VXArchiveItemUpdate* item, VXUINT32 flags)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
    const VXPtr<VXArchiveItemUpdate> held = item; // It may be the very item that makes way.
    // Done before the place is sought, so the index belongs to the emptied list. Sub-folders stay.
    if ((flags & VX_INSERT_ONLY_ITEM) && !(flags & VX_INSERT_APPEND))
        m_items.clear(); // They keep their parent: a reader may still be working on one.

    const Position position = placeFor(m_items, item->getName(), flags);
    const bool refused = position.found && !(flags & VX_INSERT_REPLACE);
    // Removing first leaves the index right for the newcomer. It must also precede
    // setParentFolder: if the item replaces itself, the detach clears the parent that is then set
    // again.
    if (position.found && !refused)
        detach(m_items, position.index);
    // Even a refused item gets its parent, so that its path can be reported.
    item->setParentFolder(m_face);
    if (refused)
        return nullptr;
    m_items.insert(position.index, item);
    return item;
}

VXArchiveFolderItem* ArchiveFolder::insertFolder(ArchiveFolderItem* node, VXUINT32 flags)
{
    VX_RAISE_IF(!node, VX_E_INVALID_PARAMETER);
    const VXPtr<ArchiveFolderItem> held = node;
    const Position position = placeFor(m_folders, node->getName(), flags);
    if (position.found) {
        ArchiveFolderItem* existing = m_folders[position.index];
        // A virtual folder keeps its contents and needs no VX_INSERT_REPLACE to become real. The
        // result is then the existing node and not `node`, so callers have to go on with what is
        // returned.
        if (existing->hasFlag(VX_ITEM_FLAG_VIRTUAL)) {
            if (node->getRealItem())
                existing->convertToReal(node->getRealItem());
            return existing;
        }
        if (!(flags & VX_INSERT_REPLACE))
            return nullptr;
        // The old folder leaves with everything in it; the contents are not merged.
        detach(m_folders, position.index);
    }
    node->setArchive(m_archive);
    node->setParentFolder(m_face);
    // The flags decide how names compare, so the new level orders its entries as this one does.
    node->setFolderFlags(m_flags);
    m_folders.insert(position.index, node);
    return node;
}

// Removal

template <class T>
void ArchiveFolder::remove(BlockList<T>& list, const VXArchiveItem* item)
{
    if (!item)
        return;
    // The pointer is compared as well as the name, so a namesake of the item is never removed in
    // its stead.
    if (const Position position = search(list, item->getName()); position.found && list[position.index] == item)
        return detach(list, position.index);

    // The search misses an item that was appended out of order or has been renamed in place.
    for (VXUINT32 i = 0; i < list.size(); ++i) {
        if (list[i] == item)
            return detach(list, i);
    }
}

void ArchiveFolder::removeItem(VXArchiveItem* item)
{
    remove(m_items, item);
}

void ArchiveFolder::removeFolder(VXArchiveFolderItem* node)
{
    remove(m_folders, node);
}

void ArchiveFolder::removeAll()
{
    detachAll(m_folders);
    detachAll(m_items);
    // With the entries gone their names are free again, and numbering starts afresh.
    m_lastNumbered.clear();
}

void ArchiveFolder::removeEmptyFolders()
{
    // Counting down keeps a removal from shifting folders that are still to be visited.
    for (VXUINT32 i = m_folders.size(); i-- > 0;) {
        ArchiveFolderItem* node = m_folders[i];
        // Sub-folders are cleared first, so a chain of empty folders goes in one call: with "a/b",
        // "b" is removed and "a" is then empty too. A real folder stays even when it holds
        // nothing.
        node->removeEmptyFolders();
        if (node->hasFlag(VX_ITEM_FLAG_VIRTUAL) && node->itemCount(VX_ITEM_FILES_AND_FOLDERS, false) == 0)
            detach(m_folders, i);
    }
}
