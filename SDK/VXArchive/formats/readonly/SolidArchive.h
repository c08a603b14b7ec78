#pragma once

#include "formats/readonly/ReadOnlyArchive.h"

#include <vector>

/// The base of the readers whose entries may depend on those before them, and are known by their index. That index is
/// an item's stream offset. A single item is expanded into a temporary file before its stream is handed out.
class SolidArchive : public ReadOnlyArchive {
public:
    SolidArchive() { m_flags |= VX_ARCHIVE_FLAG_SOLID; }

protected:
    /// Writes the data of one entry to `target` and checks them; raises when anything is wrong.
    virtual void extractEntry(VXArchiveContext* context, VXUINT32 index, VXStream* target) = 0;

    /// `fileItem` for the entry at `index`, which is greater than any before.
    void fileEntry(VXArchiveContext* context, VXUINT32 index, VXArchiveItemUpdate* item, VXUINT32 insertFlags);
    /// As `fileEntry`, but the entry takes the place of one of the same path before it, which is then no item.
    void fileEntryInPlace(VXArchiveContext* context, VXUINT32 index, VXArchiveItemUpdate* item, VXUINT32 insertFlags);
    /// The item as the tree holds it; null for an entry that was not filed.
    VXArchiveItem* getItemByIndex(VXUINT64 index) const { return index < m_items.size() ? m_items[index] : nullptr; }

private:
    VXStreamPtr openData(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags) final;

    std::vector<VXPtr<VXArchiveItem>> m_items;
};
