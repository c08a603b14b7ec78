// ZipCreateArchive: items of other archives, and alternate streams.

#include "zip/read/ZipExtractArchive.h"
#include "zip/write/CheckedItemStream.h"
#include "zip/write/ZipCreateArchive.h"

#include <algorithm>

VXArchiveItem* ZipCreateArchive::addExistingItem(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                                 VXArchiveItem* sourceItem, VXArchiveFolder* folder, VXStat* stat,
                                                 VXItemOptions* options)
{
    requireOutput();
    VX_RAISE_IF(!sourceArchive || !sourceItem, VX_E_INVALID_PARAMETER,
                "pSourceArchive == __null || pSourceItem == __null");
    if (sourceArchive->getArchiveType() != VX_ARCHIVE_TYPE_ZIP || sourceItem->hasFlag(VX_ITEM_FLAG_VIRTUAL)) {
        VXStat ownStat;
        if (!stat)
            sourceItem->getStat(ownStat, 0, nullptr);
        const VXStreamPtr source = openForeignItem(context, *sourceArchive, *sourceItem);
        return addItemEx(context, stat ? *stat : ownStat, folder, nullptr, source, options, VX_ITEM_FLAG_UNCHANGED);
    }

    auto* source = vx_qi<ZipArchiveItem>(sourceItem);
    VX_RAISE_IF(!source || !vx_qi<VXZipExtractArchive>(sourceArchive), VX_E_INVALID_PARAMETER,
                "pSourceZipArchive == __null || pSourceZipItem == __null");
    ZipCreateItemDataPtr data = newItemData(context, options);
    data->sourceArchive = sourceArchive;
    data->sourceItem = source;
    insertItem(*data, stat, folder, VX_ITEM_FLAG_UNCHANGED);
    const ZipArchiveItemPtr entry = data->item;
    if (!entry)
        return data->filed;

    VXArchiveItem* const filed = copyItem(std::move(data));
    copyAltStreams(context, *sourceArchive, *source, *entry, options);
    return filed;
}

VXArchiveItem* ZipCreateArchive::copyItem(ZipCreateItemDataPtr data)
{
    // An update writes the comment again from its text, which cannot give back bytes that were no valid text.
    if (const auto* source = vx_qi<ZipExtractArchive>(data->sourceArchive)) {
        const VXCriticalSection guard(m_lock);
        if (!m_sourceComment)
            m_sourceComment = source->storedComment();
    }
    const VXExtractArchivePtr signedSource =
        data->sourceItem->hasFlag(VX_ITEM_FLAG_SIGNED) ? data->sourceArchive : nullptr;
    VXArchiveItem* const filed = saveItem(std::move(data), nullptr, {});
    if (signedSource)
        keepCertificatesOf(*signedSource);
    return filed;
}

void ZipCreateArchive::keepCertificatesOf(VXExtractArchive& sourceArchive)
{
    const auto* zip = vx_qi<VXZipExtractArchive>(&sourceArchive);
    const VXCertificateStorePtr store = zip ? zip->getCertificateStore() : nullptr;
    const VXCriticalSection guard(m_lock);
    if (store && std::ranges::find(m_certStores, store.get(), &VXCertificateStorePtr::get) == m_certStores.end())
        m_certStores.push_back(store);
}

/// Empty for an item without data.
VXStreamPtr ZipCreateArchive::openForeignItem(VXArchiveContext* context, VXExtractArchive& archive,
                                              VXArchiveItem& item) const
{
    if (item.hasFlag(VX_ITEM_FLAG_FOLDER))
        return {};
    if (const VXStreamPtr data = archive.extractStream(context, &item, VX_EXTRACT_STREAM_CHECKED))
        return vxMake<CheckedItemStream>(context, archive, item, m_pOptions->getTempPath(), data);
    // Data that cannot be had must not turn into an empty file.
    VX_RAISE_IF(item.getSize() > 0 && !item.hasFlag(VX_ITEM_FLAG_LINK), VX_E_NULL_POINTER);
    return {};
}

void ZipCreateArchive::copyAltStreams(VXArchiveContext* context, VXExtractArchive& sourceArchive,
                                      const ZipArchiveItem& source, ZipArchiveItem& parent, VXItemOptions* options)
{
    for (ZipArchiveItem* stream = source.getNextAltStream(); stream; stream = stream->getNextAltStream()) {
        if (stream->hasFlag(VX_ITEM_FLAG_DELETED))
            continue;
        waitForOutput(); // Chaining changes entries that may still be on their way.
        ZipCreateItemDataPtr data = newItemData(context, options);
        data->sourceArchive = &sourceArchive;
        data->sourceItem = stream;
        data->item = ZipArchiveItem::create(*stream);
        insertAltStream(*data, parent, stream->getAltStreamType(), VX_ITEM_FLAG_UNCHANGED);
        copyItem(std::move(data));
    }
}

/// The entry behind `parent`, once no other thread is working on it.
ZipArchiveItem& ZipCreateArchive::streamParent(VXArchiveItem* parent, const char* condition)
{
    auto* entry = vx_qi<ZipArchiveItem>(parent);
    VX_RAISE_IF(!entry, VX_E_INVALID_PARAMETER, condition);
    waitForOutput();
    VX_RAISE_IF(entry->hasFlag(VX_ITEM_FLAG_ALT_STREAM), VX_E_INVALID_PARAMETER,
                "pZipParentItem->getFlags() & VX_ITEM_FLAG_ALT_STREAM");
    VX_RAISE_IF(parent->getArchive() != this, VX_E_INVALID_PARAMETER, "pParentItem->getArchive() != this");
    return *entry;
}

VXArchiveItem* ZipCreateArchive::addItemAltStream(VXArchiveContext* context, VXArchiveItem* parent, VXCSTR name,
                                                  VX_ALT_STREAM_TYPE kind, VXStream* source, VXItemOptions* options,
                                                  VXUINT32)
{
    ZipCreateItemDataPtr data = newItemData(context, options);
    ZipArchiveItem& base = streamParent(parent, "!pZipParentItem");
    VX_RAISE_IF(!name, VX_E_INVALID_PARAMETER, "szName == __null");
    VX_RAISE_IF(!source, VX_E_INVALID_PARAMETER, "pSourceStream == __null");

    data->item = ZipArchiveItem::create();
    data->item->setName(name);
    data->item->setDate(base.getDate(VX_DATE_MODIFY), VX_DATE_MODIFY);
    insertAltStream(*data, base, kind, VX_ITEM_FLAG_NEW);
    const VXCompressMethod method = data->options->getCompressMethod();
    return saveItem(std::move(data), source, method);
}

VXArchiveItem* ZipCreateArchive::addExistingItemAltStream(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                                          VXArchiveItem* sourceItem, VXArchiveItem* parent, VXCSTR name,
                                                          VX_ALT_STREAM_TYPE kind, VXItemOptions* options,
                                                          VXUINT32 flags)
{
    ZipCreateItemDataPtr data = newItemData(context, options);
    ZipArchiveItem& base = streamParent(parent, "pZipParentItem == __null");
    VX_RAISE_IF(!sourceArchive || !sourceItem, VX_E_INVALID_PARAMETER,
                "pSourceArchive == __null || pSourceItem == __null");
    data->sourceItem = vx_qi<ZipArchiveItem>(sourceItem);
    if (!data->sourceItem) {
        const VXStreamPtr source = openForeignItem(context, *sourceArchive, *sourceItem);
        return addItemAltStream(context, parent, name, kind, source, options, flags);
    }

    data->sourceArchive = sourceArchive;
    data->reported = false;
    data->item = ZipArchiveItem::create(*data->sourceItem);
    data->item->setName(name);
    data->item->setDate(base.getDate(VX_DATE_MODIFY), VX_DATE_MODIFY);
    insertAltStream(*data, base, kind, VX_ITEM_FLAG_NEW);
    return copyItem(std::move(data));
}
