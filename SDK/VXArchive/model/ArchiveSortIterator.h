#pragma once

#include <Arcavel/VXArchiveFolder.h>

#include <vector>

/// Hands out a sorted snapshot of what the collection's own walk delivers. Items that are equal in key and name
/// keep their order, and so does everything under a key that does not exist.
class ArchiveSortIterator final : public VXIterator {
public:
    static VXPtr<VXIterator> create(VXItemCollection* collection, VXUINT32 type, bool recurse, VX_ITEM_SORT sort,
                                    VXUINT32 excludeMask);

    explicit ArchiveSortIterator(std::vector<VXArchiveItem*> items) : m_items(std::move(items)) {}

    void reset() override { m_position = 0; }
    bool hasNext() override { return m_position < m_items.size(); }
    VXArchiveItem* next() override { return hasNext() ? m_items[m_position++] : nullptr; }

private:
    const std::vector<VXArchiveItem*> m_items;
    size_t m_position = 0;
};
