/*
 * Provides a small archive for the tree tests, with helpers to fill and print it. TestArchive
 * forwards lookups, counts and walks to the ArchiveRootFolder in root and answers the rest with
 * fixed or settable values. Its constructor assigns the archive to the root, which lets items in
 * the tree report their archive. archiveOf() builds a tree from paths, while pathOf() and listOf()
 * turn results into text to compare.
 */
#pragma once

#include "model/ArchiveFolderItem.h"
#include "model/ArchiveRootFolder.h"
#include "model/BaseArchiveItem.h"
#include "support/Testing.h"

/// An archive that is nothing but its tree.
class TestArchive : public VXArchiveRootFolder {
public:
    explicit TestArchive(VXUINT32 flags = VX_ARCHIVE_FLAG_CASE_SENSITIVE) : m_flags(flags) { root->assign(this); }

    /// Files a plain item; a path that ends in "/" makes a folder.
    VXArchiveItem* add(std::wstring_view path, VXUINT32 flags = 0) { return root->addItem(named(path), flags); }

    // The item first carries the whole path as its name. addItem() then splits off the folders, so
    // "a/b/x" ends up as "x" inside a/b.
    template <class Item = BaseArchiveItem>
    static VXPtr<Item> named(std::wstring_view path)
    {
        VXPtr<Item> item = vxMake<Item>();
        item->setName(VXString(path));
        return item;
    }

    void* getInterface(VXUINT32 id) override
    {
        return id == VX_IID_ARCHIVE_FOLDER_IMPL ? root->getInterface(id) : VXArchiveRootFolder::getInterface(id);
    }
    VXPtr<VXIterator> itemIterator(VXUINT32 kinds, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask) override
    {
        return root->itemIterator(kinds, recurse, sort, excludeMask);
    }
    VXUINT32 itemCount(VXUINT32 kinds, bool recurse) override { return root->itemCount(kinds, recurse); }
    VXArchiveItem* getItem(VXUINT32 index, VXUINT32 kinds) override { return root->getItem(index, kinds); }
    VXArchiveItem* findItem(VXCSTR path, VXUINT32 flags) override { return root->findItem(path, flags); }
    VX_ARCHIVE_TYPE getArchiveType() const override { return type; }
    VXUINT32 getArchiveFlags() const override { return m_flags; }
    void setArchiveFlags(VXUINT32 flags) override { m_flags = flags; }
    VXSession* getSession() const override { return nullptr; }
    VXArchiveOptions* getArchiveOptions() const override { return nullptr; }
    VXItemOptions* getItemOptions() const override { return nullptr; }
    VXCSTR getComment() const override { return nullptr; }
    VXUINT32 getSegmentCount() const override { return 1; }
    VXUINT64 getSize() override { return 0; }
    VXUINT64 getCompressSize() override { return 0; }
    VXUINT32 getStat(VXStat*) override { return 0; }
    VXPtr<VXArchiveRootFolder> getOuterArchive() override { return outer; }

    // Public so that a test can hand the tree to another archive. Whoever replaces it must call
    // assign() on it again.
    VXPtr<ArchiveRootFolder> root = ArchiveRootFolder::create();
    VX_ARCHIVE_TYPE type = VX_ARCHIVE_TYPE_ZIP;
    VXPtr<VXArchiveRootFolder> outer;

private:
    VXUINT32 m_flags;
};

// A path that is refused, such as a repeated one, fails the calling test, but the remaining paths
// are still added.
inline VXPtr<TestArchive> archiveOf(std::initializer_list<std::wstring_view> paths)
{
    VXPtr<TestArchive> archive = vxMake<TestArchive>();
    for (const std::wstring_view path : paths)
        EXPECT_TRUE(archive->add(path));
    return archive;
}

// Accepts null, so a refused addition or a failed lookup can be compared as text.
inline std::string pathOf(const VXArchiveItem* item)
{
    return item ? vxNarrow(item->getPath()) : "(none)";
}

/// The paths of a recursive walk, separated by blanks.
inline std::string listOf(VXItemCollection* items, VXUINT32 type = VX_ITEM_FILES_AND_FOLDERS,
                          VX_ITEM_SORT sort = VX_ITEM_SORT_NONE, VXUINT32 excludeMask = 0)
{
    std::string list;
    const VXPtr<VXIterator> walk = items->itemIterator(type, true, sort, excludeMask);
    while (const VXArchiveItem* item = walk->next())
        list += (list.empty() ? "" : " ") + pathOf(item);
    return list;
}
