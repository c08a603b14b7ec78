#include "model/ArchiveIterator.h"

#include <Arcavel/VXArchiveItemSet.h>

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace {

/// One walk over the chosen items and what lies below them. The chosen ones are at level 0.
struct Walk {
    VXUINT32 type;
    VXUINT32 excludeMask;
    VXUINT32 depth;
    /// Answers like `VXArchiveItemSet::VXExecute`.
    std::function<VXUINT32(VXArchiveItem* item, bool folder)> visit;
    VXUINT32 deepestLevel = 1;

    bool includes(const VXArchiveItem& item) const { return item.hasFlag(type) && !item.hasFlag(excludeMask); }

    // These return false when the walk is to end.

    bool visitFile(VXArchiveItem* file) { return visit(file, false) != VX_E_ABORT; }

    bool visitFolder(VXArchiveItem* folder, VXUINT32 level)
    {
        const VXUINT32 answer = visit(folder, true);
        if (answer == VX_S_OK && level < depth)
            return visitContents(vx_qi<VXArchiveFolder>(folder), level + 1);
        return answer != VX_E_ABORT;
    }

    bool visitContents(VXArchiveFolder* folder, VXUINT32 level)
    {
        deepestLevel = std::max(deepestLevel, level);
        for (const VXUINT32 kind : {VX_ITEM_FLAG_NON_FOLDER, VX_ITEM_FLAG_FOLDER}) {
            if (!(type & kind))
                continue;
            const VXPtr<VXIterator> items = folder->itemIterator(kind, false, VX_ITEM_SORT_NONE, excludeMask);
            while (VXArchiveItem* item = items->next()) {
                if (!(kind == VX_ITEM_FLAG_FOLDER ? visitFolder(item, level) : visitFile(item)))
                    return false;
            }
        }
        return true;
    }
};

void addToSum(VX_ARCHIVE_ITEM_SET_SUM& sum, const VXArchiveItem& item, bool folder)
{
    const VXUINT32 attributes = item.getAttributes();
    sum.attributesAll = sum.files + sum.folders == 0 ? attributes : sum.attributesAll & attributes;
    sum.attributesAny |= attributes;
    if (folder) {
        ++sum.folders;
        return;
    }
    ++sum.files;
    sum.size += item.getSize();
    sum.compressSize += item.getCompressSize();
}

class ArchiveItemSet final : public VXArchiveItemSet {
public:
    void addItem(VXArchiveItem* item) override
    {
        VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
        (vx_qi<VXArchiveFolderItem>(item) ? m_folders : m_items).emplace_back(item);
        m_chosen.insert(item);
    }

    void addFolder(VXArchiveFolder* folder) override
    {
        VX_RAISE_IF(!folder, VX_E_INVALID_PARAMETER);
        if (auto* node = vx_qi<VXArchiveFolderItem>(folder))
            return addItem(node);
        const VXPtr<VXIterator> contents = folder->itemIterator(VX_ITEM_FILES_AND_FOLDERS, false, VX_ITEM_SORT_NONE, 0);
        while (VXArchiveItem* item = contents->next())
            addItem(item);
    }

    void clear() override
    {
        m_chosen.clear();
        m_items.clear();
        m_folders.clear();
    }

    bool inSet(VXArchiveItem* item, VXUINT32 depth) override
    {
        VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
        for (VXUINT32 level = 0; item && level <= depth; ++level) {
            if (m_chosen.contains(item))
                return true;
            item = vx_qi<VXArchiveFolderItem>(item->getParentFolder());
        }
        return false;
    }

    VXUINT32 getSummary(VX_ARCHIVE_ITEM_SET_SUM* sum, VXUINT32 type, VXUINT32 excludeMask, VXUINT32 depth) override
    {
        VX_RAISE_IF(!sum, VX_E_INVALID_PARAMETER);
        *sum = {};
        Walk walk{type, excludeMask, depth, [sum](VXArchiveItem* item, bool folder) {
                      addToSum(*sum, *item, folder);
                      return VX_S_OK;
                  }};
        visitFiles(walk);
        visitFolders(walk);
        return walk.deepestLevel;
    }

    VXUINT32 forEach(VXArchiveContext* context, VXExecute visit, void* user, VXUINT32 type, VXUINT32 excludeMask,
                     VXUINT32 depth) override
    {
        VX_RAISE_IF(!visit, VX_E_INVALID_PARAMETER);
        Walk walk{type, excludeMask, depth, [=](VXArchiveItem* item, bool) { return visit(context, item, user); }};
        if ((type & VX_ITEM_FLAG_NON_FOLDER) && !visitFiles(walk))
            return VX_E_ABORT;
        if ((type & VX_ITEM_FLAG_FOLDER) && !visitFolders(walk))
            return VX_E_ABORT;
        return VX_S_OK;
    }

    VXPtr<VXIterator> itemIterator(VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask) override
    {
        return vxCreateItemIterator(this, type, recurse, sort, excludeMask);
    }

    VXUINT32 itemCount(VXUINT32 type, bool recurse) override
    {
        size_t count =
            (type & VX_ITEM_FLAG_FOLDER ? m_folders.size() : 0) + (type & VX_ITEM_FLAG_NON_FOLDER ? m_items.size() : 0);
        for (size_t i = 0; recurse && i < m_folders.size(); ++i)
            count += vx_qi<VXArchiveFolder>(m_folders[i])->itemCount(type, true);
        return static_cast<VXUINT32>(count);
    }

    VXArchiveItem* getItem(VXUINT32 index, VXUINT32 type) override
    {
        const size_t folders = type & VX_ITEM_FLAG_FOLDER ? m_folders.size() : 0;
        if (index < folders)
            return m_folders[index];
        return (type & VX_ITEM_FLAG_NON_FOLDER) && index - folders < m_items.size() ? m_items[index - folders].get()
                                                                                    : nullptr;
    }

    VXArchiveItem* findItem(VXCSTR name, VXUINT32 type) override
    {
        for (VXUINT32 index = 0; VXArchiveItem* item = getItem(index, type); ++index) {
            if (VXString::compare(item->getName(), name) == 0)
                return item;
        }
        return nullptr;
    }

private:
    bool visitFiles(Walk& walk) const
    {
        return std::ranges::all_of(
            m_items, [&walk](VXArchiveItem* file) { return !walk.includes(*file) || walk.visitFile(file); });
    }

    bool visitFolders(Walk& walk) const
    {
        return std::ranges::all_of(m_folders, [&walk](VXArchiveItem* folder) {
            return !walk.includes(*folder) || walk.visitFolder(folder, 0);
        });
    }

    std::vector<VXPtr<VXArchiveItem>> m_items;
    std::vector<VXPtr<VXArchiveItem>> m_folders;
    std::unordered_set<const VXArchiveItem*> m_chosen;
};

} // namespace

VXPtr<VXArchiveItemSet> vxCreateArchiveItemSet()
{
    return vxMake<ArchiveItemSet>();
}
