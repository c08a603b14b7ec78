#pragma once

#include "model/BlockList.h"

#include <Arcavel/VXArchiveFolder.h>

#include <string>
#include <string_view>
#include <unordered_map>

class ArchiveFolderItem;

/// @name How `ArchiveFolder` files an item
/// @{
inline constexpr VXUINT32 VX_INSERT_APPEND =
    0x1; ///< At the end, unsearched: the caller vouches for order and uniqueness.
inline constexpr VXUINT32 VX_INSERT_MAKE_UNIQUE =
    0x2; ///< A name that is taken gets a number; an empty one becomes "no_name".
inline constexpr VXUINT32 VX_INSERT_REPLACE = 0x4; ///< An entry of the same name and kind makes way.
inline constexpr VXUINT32 VX_INSERT_RAW_NAME =
    0x8; ///< The path is not normalised, and a file may share a folder's name.
inline constexpr VXUINT32 VX_INSERT_SKIP_EMPTY = 0x10; ///< An item with neither a name nor data is left out.
inline constexpr VXUINT32 VX_INSERT_ONLY_ITEM =
    0x20; ///< The path is not normalised, and the folder's other files are dropped.
/// @}

/// @name Folder flags
/// @{
inline constexpr VXBYTE VX_FOLDER_CASE_SENSITIVE = 0x1;
inline constexpr VXBYTE VX_FOLDER_HAS_SYMLINKS = 0x2; ///< Lookups may have to follow links here.
/// @}

/// One level of an archive's item tree: its files and its sub-folders, each sorted by name and each held.
///
/// Not locked. The tree is no defence against hostile names: a component may be "..", and a folder may share its name
/// with a link. Whoever creates files from it has to check.
class ArchiveFolder : public VXInterface<ArchiveFolder, VX_IID_ARCHIVE_FOLDER_IMPL, VXArchiveFolder> {
public:
    /// How far below the root an item may lie. It bounds every recursion over the tree.
    static constexpr VXUINT32 kMaxDepth = 2048;

    ArchiveFolder();
    ArchiveFolder(const ArchiveFolder&) = delete;
    ArchiveFolder& operator=(const ArchiveFolder&) = delete;
    ~ArchiveFolder() override;

    VXPtr<VXIterator> itemIterator(VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask) override;
    VXUINT32 itemCount(VXUINT32 type, bool recurse) override;
    VXArchiveItem* getItem(VXUINT32 index, VXUINT32 type) override;
    /// With the alternate-stream selector in `flags`, the pseudo path of a stream finds that stream.
    VXArchiveItem* findItem(VXCSTR path, VXUINT32 flags) override;

    /// Looks for a name at this level only.
    VXArchiveItem* findItemType(VXCSTR name, VXUINT32 flags);
    /// Looks for a namesake of `item` at this level, without following links.
    VXArchiveItem* findItemType(VXArchiveItem* item, VXUINT32 flags);

    /// Where the last file went, so that the next one of the same folder is filed without a walk down the tree. A
    /// loader keeps one for a run of additions during which nothing else changes the tree.
    struct FilingHint {
        const ArchiveFolder* start = nullptr; ///< The level that was asked.
        std::wstring folderPath;              ///< The path of the file up to its last slash, already normal,
        ArchiveFolder* level = nullptr;       ///< and the level to which it leads; null when nothing is known.
    };

    /// Files `item` under the path that its name holds, making virtual folders on the way, and leaves it the
    /// last component as its name. Returns the item, the node that stands for a folder, or null when it was
    /// not filed. Raises `VX_E_ARCHIVE_TOO_DEEP` for a path deeper than `kMaxDepth`. A `hint` is read and updated.
    VXArchiveItem* addItem(VXArchiveItemUpdate* item, VXUINT32 flags, FilingHint* hint = nullptr);

    /// Insert at this level, looking for a clash among their own kind only. Null when the name is taken.
    VXArchiveItem* insertItem(VXArchiveItemUpdate* item, VXUINT32 flags);
    /// A virtual namesake stays, takes over the entry of `node`, and is returned.
    VXArchiveFolderItem* insertFolder(ArchiveFolderItem* node, VXUINT32 flags);

    /// Release what they remove, which may be its last reference. What is not here is ignored.
    void removeItem(VXArchiveItem* item);
    void removeFolder(VXArchiveFolderItem* node);
    void removeAll();
    /// Removes, at any depth, the virtual folders that hold nothing.
    void removeEmptyFolders();

    /// Normalises `path` and returns the level that holds its last component, which goes into `name`; null when
    /// a folder on the way is missing and not to be created. `trimResult` receives the `VX_TRIM_*` findings.
    ArchiveFolder* parsePath(VXString& name, VXCSTR path, bool create, VXUINT32* trimResult = nullptr,
                             bool noLinks = false);

    bool hasChildFolder() const { return !m_folders.empty(); }
    /// Whether anything at any depth has a flag of `VX_ITEM_FLAG_DIRTY_MASK`.
    bool isDirty() const;

    /// The face that the items of this level see as their parent: the node, or for a root the archive.
    VXArchiveFolder* getFolder() const { return m_face; }
    void setFolder(VXArchiveFolder* face) { m_face = face; }
    void setArchive(VXArchiveRootFolder* archive) { m_archive = archive; }

    /// `VX_FOLDER_*` bits. A sub-folder takes them over when it is inserted.
    VXBYTE getFlags() const { return m_flags; }
    void setFlags(VXBYTE flags) { m_flags = flags; }

protected:
    /// Points everything below at the present face and archive: a tree outlives the writer that filled it.
    void rebindContents();

private:
    /// Where a name is, or would be inserted.
    struct Position {
        VXUINT32 index;
        bool found;
    };

    template <class T>
    Position search(const BlockList<T>& list, VXCSTR name) const;
    template <class T>
    Position placeFor(const BlockList<T>& list, VXCSTR name, VXUINT32 flags) const;
    template <class T>
    void remove(BlockList<T>& list, const VXArchiveItem* item);
    int compareNames(VXCSTR a, VXCSTR b) const;

    VXArchiveItem* findEntry(VXCSTR name, VXUINT32 type) const;
    VXArchiveItem* findLinkedFolder(VXCSTR name) const;
    VXArchiveItem* findAltStream(VXCSTR name, VXUINT32 flags);

    ArchiveFolder* parentLevel() const;
    VXUINT32 depth() const;
    VXUINT32 trimRules() const;
    ArchiveFolder* trimPath(VXString& trimmed, std::wstring_view& normal, VXCSTR path, VXUINT32* trimResult);
    ArchiveFolder* levelFromHint(const FilingHint& hint, std::wstring_view folderPath) const;
    ArchiveFolder* walkPath(VXString& name, std::wstring_view path, bool create, bool noLinks);
    ArchiveFolder* subFolder(VXCSTR name, bool create, bool noLinks);

    VXArchiveItem* insertUnlessTaken(VXArchiveItemUpdate* item, ArchiveFolderItem* node, VXUINT32 flags);
    VXArchiveItem* insertUnique(VXArchiveItemUpdate* item, ArchiveFolderItem* node, VXUINT32 flags);

    BlockList<VXArchiveItemUpdate> m_items;
    BlockList<ArchiveFolderItem> m_folders;
    VXArchiveFolder* m_face = nullptr;
    VXArchiveRootFolder* m_archive = nullptr;
    VXBYTE m_flags = VX_FOLDER_CASE_SENSITIVE;
    // The last numbered name given for each name that met another: the next one counts on from it, so that a
    // name repeated n times costs n tries, not n squared.
    std::unordered_map<std::wstring, std::wstring> m_lastNumbered;
};
