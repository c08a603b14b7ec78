#pragma once

#include <Arcavel/VXArchiveFolder.h>

#include <iterator>

/// The items of `VXItemCollection::itemIterator`, for a range-based loop. It can be walked once.
class ItemRange {
public:
    class Cursor {
    public:
        explicit Cursor(VXIterator* iterator) : m_iterator(iterator), m_item(iterator ? iterator->next() : nullptr) {}

        VXArchiveItem* operator*() const { return m_item; }
        void operator++() { m_item = m_iterator->next(); }
        bool operator==(std::default_sentinel_t) const { return !m_item; }

    private:
        VXIterator* m_iterator;
        VXArchiveItem* m_item;
    };

    ItemRange(VXItemCollection* items, VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask)
        : m_iterator(items->itemIterator(type, recurse, sort, excludeMask))
    {}

    /// The items of `type` directly in the collection.
    static ItemRange children(VXItemCollection* items, VXUINT32 type, VXUINT32 excludeMask = 0)
    {
        return {items, type, false, VX_ITEM_SORT_NONE, excludeMask};
    }

    /// The items of `type` at any depth.
    static ItemRange tree(VXItemCollection* items, VXUINT32 type = VX_ITEM_FILES_AND_FOLDERS, VXUINT32 excludeMask = 0)
    {
        return {items, type, true, VX_ITEM_SORT_NONE, excludeMask};
    }

    Cursor begin() const { return Cursor(m_iterator); }
    std::default_sentinel_t end() const { return {}; }

    /// The sum of a size over the items.
    VXUINT64 total(VXUINT64 (VXArchiveItem::*size)() const) const
    {
        VXUINT64 sum = 0;
        for (const VXArchiveItem* item : *this)
            sum += (item->*size)();
        return sum;
    }

private:
    VXPtr<VXIterator> m_iterator;
};
