#include "engine/FileItem.h"

#include "model/ArchiveFolderItem.h"

std::optional<VXArchiveItem*> vxFileItem(ArchiveFolder& root, VXArchiveItemUpdate* item, VXUINT32 flags,
                                         const ArchiveProgress& progress, ArchiveFolder::FilingHint* hint)
{
    const VXString name = item && item->getName() ? item->getName() : L"";
    try {
        return root.addItem(item, flags, hint);
    } catch (const VXException& failure) {
        if (failure.getStatus() != VX_E_ARCHIVE_TOO_DEEP)
            throw;
    }
    if (hint)
        *hint = {};
    vxCheckAbort(progress.result(item, VX_PROGRESS_INVALID_ITEM_NAME, name.c_str(), VX_E_ARCHIVE_TOO_DEEP));
    return std::nullopt;
}

std::optional<VXArchiveItem*> vxFileItemInPlace(ArchiveFolder& root, VXArchiveItemUpdate* item, VXUINT32 flags,
                                                const ArchiveProgress& progress, VXPtr<VXArchiveItem>* displaced)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
    const VXString path = item->getName() ? item->getName() : L"";
    std::optional<VXArchiveItem*> placed = nullptr;
    if (!item->hasFlag(VX_ITEM_FLAG_FOLDER) && !path.endsWith(L'/')) {
        // Only a name that is there is taken over: a nameless item must not take the place of another one.
        if (VXPtr<VXArchiveItem> before = root.findItem(path.c_str(), VX_ITEM_FLAG_NON_FOLDER | VX_FIND_NO_LINKS)) {
            placed = vxFileItem(root, item, (flags & ~VX_INSERT_MAKE_UNIQUE) | VX_INSERT_REPLACE, progress);
            if (placed && *placed && displaced)
                *displaced = before;
        }
    } else if (auto* node =
                   vx_qi<ArchiveFolderItem>(root.findItem(path.c_str(), VX_ITEM_FLAG_FOLDER | VX_FIND_NO_LINKS))) {
        item->setName(node->getName());
        item->setFlags(VX_ITEM_FLAG_FOLDER, VX_ITEM_FLAG_NON_FOLDER);
        node->setRealItem(item);
        placed = node;
    }
    if (placed && !*placed) {
        item->setName(path);
        placed = vxFileItem(root, item, flags, progress);
    }
    return placed;
}
