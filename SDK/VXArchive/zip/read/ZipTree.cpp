#include "zip/read/ZipTree.h"

#include "engine/ArchiveProgress.h"
#include "model/ArchiveFolderItem.h"
#include "zip/records/ZipArchiveItem.h"

VXArchiveItem* vxZipAddEntry(ArchiveFolder& root, ZipArchiveItem& entry, const ArchiveProgress& progress,
                             ArchiveFolder::FilingHint* hint)
{
    const VXString storedName = entry.getName();
    VXArchiveItem* placed = root.addItem(&entry, VX_INSERT_MAKE_UNIQUE, hint);
    if (!placed)
        return nullptr;
    entry.pinStoredName();
    if (placed->hasFlag(VX_ITEM_FLAG_RENAMED))
        vxCheckAbort(progress.result(placed, VX_PROGRESS_INVALID_ITEM_NAME, storedName, VX_E_ARCHIVE_INVALID_NAME));
    return placed;
}

VXArchiveItem* vxZipReplaceEntry(ArchiveFolder& root, ZipArchiveItem& entry)
{
    const VXString path = entry.getName();
    const bool isFolder = entry.hasFlag(VX_ITEM_FLAG_FOLDER) || path.endsWith(L'/');
    VXArchiveItem* placed = nullptr;
    if (!isFolder) {
        placed = root.addItem(&entry, VX_INSERT_REPLACE);
    } else if (auto* node =
                   vx_qi<ArchiveFolderItem>(root.findItem(path.c_str(), VX_ITEM_FLAG_FOLDER | VX_FIND_NO_LINKS))) {
        entry.setName(node->getName());
        entry.setFlags(VX_ITEM_FLAG_FOLDER, VX_ITEM_FLAG_NON_FOLDER);
        node->setRealItem(&entry);
        placed = node;
    }
    if (!placed) {
        entry.setName(path);
        placed = root.addItem(&entry, VX_INSERT_MAKE_UNIQUE);
    }
    entry.pinStoredName();
    return placed;
}
