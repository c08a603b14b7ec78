#include "zip/read/ZipTree.h"

#include "engine/FileItem.h"
#include "zip/records/ZipArchiveItem.h"

#include <algorithm>

bool vxZipNamesTheTop(const ZipArchiveItem& entry)
{
    if (entry.getSize() != 0 || entry.getCompressSize() != 0)
        return false;
    const std::wstring_view name = vxView(entry.getName());
    bool named = false;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find(L'/', start), name.size());
        const std::wstring_view component = name.substr(start, end - start);
        if (!component.empty() && component != L".")
            return false;
        named = named || !component.empty();
        start = end + 1;
    }
    return named;
}

std::optional<VXArchiveItem*> vxZipAddEntry(ArchiveFolder& root, ZipArchiveItem& entry, const ArchiveProgress& progress,
                                            ArchiveFolder::FilingHint* hint)
{
    if (vxZipNamesTheTop(entry))
        return std::nullopt;
    const VXString storedName = entry.getName();
    const std::optional<VXArchiveItem*> placed = vxFileItem(root, &entry, VX_INSERT_MAKE_UNIQUE, progress, hint);
    if (!placed || !*placed)
        return placed;
    entry.pinStoredName();
    if ((*placed)->hasFlag(VX_ITEM_FLAG_RENAMED))
        vxCheckAbort(progress.result(*placed, VX_PROGRESS_INVALID_ITEM_NAME, storedName, VX_E_ARCHIVE_INVALID_NAME));
    return placed;
}

std::optional<VXArchiveItem*> vxZipReplaceEntry(ArchiveFolder& root, ZipArchiveItem& entry,
                                                const ArchiveProgress& progress)
{
    if (vxZipNamesTheTop(entry))
        return std::nullopt;
    const std::optional<VXArchiveItem*> placed = vxFileItemInPlace(root, &entry, VX_INSERT_MAKE_UNIQUE, progress);
    if (placed)
        entry.pinStoredName();
    return placed;
}
