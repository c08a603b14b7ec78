/*
 * Ties each item to its entry's index, in both directions: the item carries the index as its
 * stream offset, and `m_items` leads back from index to item. Single items are expanded through
 * `extractEntry` into a sealed temporary file.
 */
#include "formats/readonly/SolidArchive.h"

#include "crypto/SealedStream.h"
#include <Arcavel/VXFileStream.h>

void SolidArchive::fileEntry(VXArchiveContext* context, VXUINT32 index, VXArchiveItemUpdate* item, VXUINT32 insertFlags)
{
    item->setStreamPosition(index, 0, VX_ITEM_POSITION_DATA);
    // Indexes left out become null: filing 5 after 2 leaves 3 and 4 without items.
    m_items.resize(index);
    m_items.emplace_back(fileItem(context, item, insertFlags));
}

void SolidArchive::fileEntryInPlace(VXArchiveContext* context, VXUINT32 index, VXArchiveItemUpdate* item,
                                    VXUINT32 insertFlags)
{
    item->setStreamPosition(index, 0, VX_ITEM_POSITION_DATA);
    m_items.resize(index);
    VXPtr<VXArchiveItem> displaced;
    m_items.emplace_back(fileItemInPlace(context, item, insertFlags, displaced));
    if (!displaced)
        return;
    const VXUINT64 earlier = displaced->getStreamOffset(VX_ITEM_POSITION_DATA);
    // The slot is cleared only if it still holds that very item, so a displaced item of other
    // origin does no harm.
    if (earlier < index && m_items[earlier] == displaced)
        m_items[earlier] = nullptr;
}

VXStreamPtr SolidArchive::openData(VXArchiveContext* context, VXArchiveItem* item, VXUINT32)
{
    const VXUINT64 index = item->getStreamOffset(VX_ITEM_POSITION_DATA);
    // Refuses an item that this archive does not hold under that index, such as a displaced one.
    VX_RAISE_IF(getItemByIndex(index) != item, VX_E_INVALID_PARAMETER, "pMyItem == __null");

    // The entry may have been deciphered, and is not to be read on disk by others.
    const VXStreamPtr data = SealedStream::create(vxCreateTempFileStream(m_pOptions->getTempPath()), 0);
    extractEntry(context, static_cast<VXUINT32>(index), data);
    data->seek(0, VX_SEEK_DIR_BEGIN);
    return data;
}
