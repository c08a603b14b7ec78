#include "model/ArchiveIterator.h"

#include "model/ArchiveSortIterator.h"

namespace {

constexpr VXUINT32 kSelectors = VX_ITEM_FILES_AND_FOLDERS | VX_ITEM_FLAG_HAS_ALT_STREAMS;

} // namespace

VXPtr<VXIterator> vxCreateItemIterator(VXItemCollection* collection, VXUINT32 type, bool recurse, VX_ITEM_SORT sort,
                                       VXUINT32 excludeMask)
{
    return sort == VX_ITEM_SORT_NONE ? ArchiveIterator::create(collection, type, recurse, excludeMask)
                                     : ArchiveSortIterator::create(collection, type, recurse, sort, excludeMask);
}

VXPtr<VXIterator> ArchiveIterator::create(VXItemCollection* collection, VXUINT32 type, bool recurse,
                                          VXUINT32 excludeMask)
{
    VX_RAISE_IF(!collection, VX_E_INVALID_PARAMETER);
    return vxMake<ArchiveIterator>(*collection, type, recurse, excludeMask);
}

ArchiveIterator::ArchiveIterator(VXItemCollection& collection, VXUINT32 type, bool recurse, VXUINT32 excludeMask)
    : m_collection(collection), m_selector(type & kSelectors ? type & kSelectors : VX_ITEM_FILES_AND_FOLDERS),
      m_required(type & ~kSelectors), m_excluded(excludeMask), m_recurse(recurse)
{
    reset();
}

void ArchiveIterator::reset()
{
    m_levels.assign(1, {&m_collection});
    m_streams.release();
    m_pending = nullptr;
}

bool ArchiveIterator::hasNext()
{
    if (!m_pending)
        m_pending = fetch();
    return m_pending != nullptr;
}

VXArchiveItem* ArchiveIterator::next()
{
    return m_pending ? std::exchange(m_pending, nullptr) : fetch();
}

VXArchiveItem* ArchiveIterator::fetch()
{
    // Folders are fetched even when they are not selected, for the sake of their contents.
    const VXUINT32 fetched = m_recurse ? m_selector | VX_ITEM_FLAG_FOLDER : m_selector;
    for (;;) {
        if (VXArchiveItem* stream = m_streams ? m_streams->next() : nullptr)
            return stream;
        m_streams.release();

        Level& level = m_levels.back();
        VXArchiveItem* item = level.collection->getItem(level.index, fetched);
        if (!item) {
            if (m_levels.size() == 1)
                return nullptr;
            m_levels.pop_back();
            continue;
        }
        ++level.index;
        if (m_recurse)
            descendInto(item);
        if (accepts(*item))
            return item;
    }
}

void ArchiveIterator::descendInto(VXArchiveItem* item)
{
    const VXUINT32 flags = item->getFlags();
    if (m_selector & flags & VX_ITEM_FLAG_HAS_ALT_STREAMS) {
        if (auto* streams = vx_qi<VXItemCollection>(item))
            m_streams = streams->itemIterator(m_selector | m_required, true, VX_ITEM_SORT_NONE, m_excluded);
    }
    if (auto* folder = flags & VX_ITEM_FLAG_FOLDER ? vx_qi<VXArchiveFolder>(item) : nullptr)
        m_levels.push_back({folder});
}

bool ArchiveIterator::accepts(const VXArchiveItem& item) const
{
    const VXUINT32 flags = item.getFlags();
    const bool selected = !m_recurse || (flags & m_selector);
    return selected && (m_required == 0 || (flags & m_required)) && !(flags & m_excluded);
}
