#include "streams/ItemIdStream.h"

#include "streams/ByteSpans.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXSession.h>

namespace {

bool wantsItemIds(const VXArchiveContext* context)
{
    return context && (context->getFlags() & VX_CONTEXT_ITEM_DETAILS);
}

} // namespace

VXStreamPtr vxGetItemIdStream(VXArchiveContext* context, VXStream* stream, VXArchiveRootFolder* archive,
                              VXArchiveItem* item)
{
    if (!wantsItemIds(context))
        return stream;
    const ItemIdStreamPtr hashing = ItemIdStream::create(context, archive);
    hashing->reset(stream, item);
    return hashing;
}

ItemIdStreamPtr ItemIdStream::create(VXArchiveContext* context, VXArchiveRootFolder* archive)
{
    return vxMake<ItemIdStream>(context, archive);
}

ItemIdStream::~ItemIdStream()
{
    finish(VX_S_OK, false);
}

void ItemIdStream::beginItem()
{
    m_hasData = false;
    m_hash = wantsItemIds(m_context) ? vxCreateHash(m_context->getSession(), VX_HASH_ALG_SHA1) : nullptr;
}

void ItemIdStream::watch(VXBytes bytes, VXUINT32)
{
    if (!m_hash || bytes.empty())
        return;
    m_hash->calculate(bytes.data(), size32(bytes));
    m_hasData = true;
}

void ItemIdStream::endItem(VXUINT32 status, bool begun)
{
    if (begun && m_hasData && status == VX_S_OK)
        m_context->notifySetObject(m_archive.get(), m_item.get(), VX_PROGRESS_OBJECT_READ, VX_IID_HASH, m_hash);
}
