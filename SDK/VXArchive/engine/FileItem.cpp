#include "engine/FileItem.h"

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
