/*
 * Lets an entry of a new archive take its data from an item of an archive that is already open.
 * The constructor settles which item is meant, and the calls for a name, a stream or a write then
 * branch on whether there is one. Without an item the name is empty and the stream null, and the
 * writer is called only for a folder.
 */
#include "engine/link/DataLinkArchive.h"

#include "model/ArchiveFolderItem.h"

DataLinkArchive::DataLinkArchive(VXExtractArchive* reader, VXArchiveItem* item) : m_reader(reader), m_item(item)
{
    VX_RAISE_IF(!reader || !item || item->getInterface(VX_IID_DELAY_ARCHIVE_ITEM), VX_E_INVALID_PARAMETER);
    // The check above sees the item as it was passed. Only afterwards does a folder node give way
    // to its real item, which may be null.
    if (const auto* node = vx_qi<ArchiveFolderItem>(item))
        m_item = node->getRealItem();
}

VXString& DataLinkArchive::getName(VXString& name) const
{
    return name = m_item ? m_item->getPath() : VXString();
}

VXStreamPtr DataLinkArchive::getStream(VXArchiveContext* context, VXUINT32 flags)
{
    return m_item ? m_reader->extractStream(context, m_item, flags) : VXStreamPtr();
}

VXUINT32 DataLinkArchive::processLink(VXArchiveContext* context, VXCreateArchive* writer, VXStat& stat,
                                      VXArchiveFolder* folder, VXItemOptions* options, VXArchiveItem** item)
{
    VX_RAISE_IF(!writer, VX_E_INVALID_PARAMETER);
    return vxGuardLinkWrite(item, [&](VXArchiveItem*& written) {
        if (m_item)
            written = writer->addExistingItem(context, m_reader, m_item, folder, &stat, options);
        else if (stat.isFolder())
            written = writer->addFolder(context, stat, folder, options);
        return VX_S_OK;
    });
}

void DataLinkArchive::getArchiveName(VXString& name) const
{
    VXStat stat(nullptr, VX_STAT_NAME);
    m_reader->getStat(&stat);
    name = stat.getName();
}
