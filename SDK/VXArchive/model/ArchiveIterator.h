#pragma once

#include <Arcavel/VXArchiveFolder.h>

#include <vector>

/// What `VXItemCollection::itemIterator` returns, for any collection that implements `getItem`.
VXPtr<VXIterator> vxCreateItemIterator(VXItemCollection* collection, VXUINT32 type, bool recurse, VX_ITEM_SORT sort,
                                       VXUINT32 excludeMask);

/// Walks a live collection in its own order; if it recurses, a folder is followed by its alternate streams and
/// then by its contents.
class ArchiveIterator final : public VXIterator {
public:
    static VXPtr<VXIterator> create(VXItemCollection* collection, VXUINT32 type, bool recurse, VXUINT32 excludeMask);

    ArchiveIterator(VXItemCollection& collection, VXUINT32 type, bool recurse, VXUINT32 excludeMask);

    void reset() override;
    bool hasNext() override;
    VXArchiveItem* next() override;

private:
    struct Level {
        VXItemCollection* collection;
        VXUINT32 index = 0;
    };

    VXArchiveItem* fetch();
    void descendInto(VXArchiveItem* item);
    bool accepts(const VXArchiveItem& item) const;

    VXItemCollection& m_collection;
    const VXUINT32 m_selector;
    const VXUINT32 m_required;
    const VXUINT32 m_excluded;
    const bool m_recurse;

    std::vector<Level> m_levels;        ///< From the collection down to the folder being walked.
    VXPtr<VXIterator> m_streams;        ///< The alternate streams of the item fetched last.
    VXArchiveItem* m_pending = nullptr; ///< Fetched ahead by `hasNext`.
};
