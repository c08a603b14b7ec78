/*
 * Turns data links into bytes and back, as one type byte followed by the names in index order.
 * Sizing and saving share one encoder, so they agree while the names stay unchanged. Loading picks
 * an empty link by the type byte, and that link then reads its names.
 */
#include "engine/link/DataLink.h"

#include "core/OptionBlob.h"
#include "engine/CreateArchive.h"

VXUINT32 DataLinkEx::processLink(VXArchiveContext* context, VXCreateArchive* writer, VXStat& stat,
                                 VXArchiveFolder* folder, VXItemOptions* options, VXArchiveItem** item)
{
    return processLinkEx(context, vx_qi<CreateArchive>(writer), stat, folder, options, VX_ITEM_FLAG_NEW, item);
}

VXUINT32 PersistentDataLink::sizeMax(VXUINT32) const
{
    return encode().size();
}

VXUINT32 PersistentDataLink::load(const void* data, VXUINT32 size, VXUINT32)
{
    ByteReader reader = vxOpenBlob(data, size);
    // Checked before any name is set; a failure at a later name comes after the earlier ones were
    // set.
    VX_RAISE_IF(reader.u8() != m_type, VX_E_INVALID_PARAMETER);
    for (size_t index = 0; index < nameCount(); ++index)
        setNameAt(index, vxReadBlobText(reader));
    return static_cast<VXUINT32>(reader.position());
}

VXUINT32 PersistentDataLink::save(void* data, VXUINT32 size, VXUINT32) const
{
    return vxDeliverBlob(encode(), data, size);
}

VXBuffer PersistentDataLink::encode() const
{
    VXBuffer blob;
    ByteWriter writer(blob);
    writer.u8(static_cast<VXBYTE>(m_type));
    for (size_t index = 0; index < nameCount(); ++index)
        vxWriteBlobText(writer, nameAt(index));
    return blob;
}

VXUINT32 vxSaveDataLink(VXDataLink* link, void* data, VXUINT32 size)
{
    VX_RAISE_IF(!link, VX_E_INVALID_PARAMETER);
    const auto* persistent = vx_qi<VXPersistMemory>(link);
    // A link that cannot be saved gives 0, not an error.
    if (!persistent)
        return 0;
    return data ? persistent->save(data, size, 0) : persistent->sizeMax(0);
}

VXUINT32 vxLoadDataLink(VXDataLinkPtr& link, const void* data, VXUINT32 size)
{
    VX_RAISE_IF(!data || size == 0, VX_E_INVALID_PARAMETER);
    // The old link is let go first, so a failure below does not bring it back.
    link.release();
    const VXBYTE type = *static_cast<LPCBYTE>(data);
    VX_RAISE_IF(type != VX_DATA_LINK_FILE && type != VX_DATA_LINK_MONIKER, VX_E_GENERAL);

    const VXDataLinkPtr loaded =
        type == VX_DATA_LINK_FILE ? vxCreateDataLinkFile(L"") : vxCreateDataLinkMoniker(L"", L"");
    // The type byte is passed again because `load` checks it, and `consumed` includes it.
    const VXUINT32 consumed = vx_qi<VXPersistMemory>(loaded)->load(data, size, 0);
    link = loaded;
    return consumed;
}
