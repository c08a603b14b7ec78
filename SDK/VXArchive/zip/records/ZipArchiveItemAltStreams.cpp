// ZipArchiveItem: the chain of alternate streams.

#include "zip/records/ZipArchiveItem.h"

namespace {

class ZipAltStreamIterator final : public VXIterator {
public:
    explicit ZipAltStreamIterator(ZipArchiveItem* base) : m_base(base) { reset(); }

    void reset() override { m_current = m_base->getNextAltStream(); }
    bool hasNext() override { return m_current.isValid(); }

    VXArchiveItem* next() override
    {
        ZipArchiveItem* stream = m_current;
        if (stream)
            m_current = stream->getNextAltStream();
        return stream;
    }

private:
    ZipArchiveItemPtr m_base;
    ZipArchiveItemPtr m_current;
};

ZipArchiveItem* firstSelected(const ZipArchiveItem& base, VXUINT32 type)
{
    const bool selected = base.hasFlag(VX_ITEM_FLAG_HAS_ALT_STREAMS) && (type & VX_ITEM_FLAG_NON_FOLDER);
    return selected ? base.getNextAltStream() : nullptr;
}

} // namespace

ZipArchiveItem::~ZipArchiveItem()
{
    // Link by link, because a chain that released itself would recurse as deep as it is long.
    for (ZipArchiveItemPtr stream = std::move(m_nextAltStream); stream; stream = std::move(stream->m_nextAltStream))
        stream->setParentFolder(nullptr);
}

ZipArchiveItem* ZipArchiveItem::baseEntry() const
{
    // A folder's node answers for its entry too, but is never the parent of a stream.
    auto* base = getAltStreamType() != VX_ALT_STREAM_NONE ? vx_qi<ZipArchiveItem>(getParentFolder()) : nullptr;
    return base == getParentFolder() ? base : nullptr;
}

VXArchiveRootFolder* ZipArchiveItem::getArchive() const
{
    const ZipArchiveItem* base = baseEntry();
    return base ? base->getArchive() : BaseArchiveItem::getArchive();
}

bool ZipArchiveItem::getFullName(VXString& out, VXArchiveFolder* relativeTo, bool clear) const
{
    const ZipArchiveItem* base = baseEntry();
    if (!base)
        return BaseArchiveItem::getFullName(out, relativeTo, clear);
    VXString basePath = clear ? VXString() : out;
    base->getFullName(basePath, relativeTo, false);
    vxAltStreamMakeName(out, basePath, getAltStreamType(), getName());
    return true;
}

void ZipArchiveItem::addAltStream(ZipArchiveItem* item, VX_ALT_STREAM_TYPE type)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER, "pItem == __null");
    VX_RAISE_IF(getAltStreamType() != VX_ALT_STREAM_NONE, VX_E_INVALID_PARAMETER, "m_flags & VX_ITEM_FLAG_ALT_STREAM");

    ZipArchiveItemPtr* link = &m_nextAltStream;
    for (; *link; link = &(*link)->m_nextAltStream) {
        const int cmp = VXString::compare(item->getName(), (*link)->getName());
        VX_RAISE_IF(cmp == 0, VX_E_INVALID_PARAMETER);
        if (cmp < 0)
            break;
    }
    item->m_nextAltStream = std::exchange(*link, item);
    item->setParentFolder(this);
    item->m_altStreamType = static_cast<VXBYTE>(type);
    item->resetFlags();
    resetFlags();
}

void ZipArchiveItem::removeAltStream(const ZipArchiveItem* item)
{
    for (ZipArchiveItemPtr* link = &m_nextAltStream; *link; link = &(*link)->m_nextAltStream) {
        if (link->get() != item)
            continue;
        const ZipArchiveItemPtr removed = *link;
        *link = std::move(removed->m_nextAltStream);
        removed->setParentFolder(nullptr);
        resetFlags();
        return;
    }
}

VXPtr<VXIterator> ZipArchiveItem::itemIterator(VXUINT32 type, bool, VX_ITEM_SORT, VXUINT32)
{
    if (!(type & VX_ITEM_FLAG_NON_FOLDER))
        return nullptr;
    return vxMake<ZipAltStreamIterator>(this);
}

VXUINT32 ZipArchiveItem::itemCount(VXUINT32 type, bool)
{
    VXUINT32 count = 0;
    for (const ZipArchiveItem* stream = firstSelected(*this, type); stream; stream = stream->m_nextAltStream)
        ++count;
    return count;
}

VXArchiveItem* ZipArchiveItem::getItem(VXUINT32 index, VXUINT32 type)
{
    ZipArchiveItem* stream = firstSelected(*this, type);
    for (; stream && index > 0; --index)
        stream = stream->m_nextAltStream;
    return stream;
}

VXArchiveItem* ZipArchiveItem::findItem(VXCSTR name, VXUINT32 flags)
{
    ZipArchiveItem* stream = firstSelected(*this, flags);
    while (stream && VXString::compare(name, stream->getName()) != 0)
        stream = stream->m_nextAltStream;
    return stream;
}
