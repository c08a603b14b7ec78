/*
 * Files entries that were read from headers into the item tree. Before any filing, an entry is
 * either checked for naming only the top of the tree or compared with the entry that already
 * stands at its path. `entryOfPath` finds that holder and `storeOneName` decides whether both
 * carry one stored name; if not, replacing falls back to plain adding. An entry's stored name is
 * pinned only after the tree has given it a place.
 */
#include "zip/read/ZipTree.h"

#include "engine/FileItem.h"
#include "model/ArchiveFolderItem.h"
#include "zip/records/ZipArchiveItem.h"

#include <algorithm>

namespace {

/// The entry that stands in the tree at the path of `entry`, as one of its kind: a folder's own entry, if it has one.
const ZipArchiveItem* entryOfPath(ArchiveFolder& root, const ZipArchiveItem& entry)
{
    // A trailing slash makes a folder of an entry whose folder flag is not set, so that a file and
    // a folder of one path are not taken for each other.
    const bool isFolder = entry.hasFlag(VX_ITEM_FLAG_FOLDER) || vxView(entry.getName()).ends_with(L'/');
    VXArchiveItem* found =
        root.findItem(entry.getName(), (isFolder ? VX_ITEM_FLAG_FOLDER : VX_ITEM_FLAG_NON_FOLDER) | VX_FIND_NO_LINKS);
    // A folder may stand in the tree as a node whose real item is the entry that described it;
    // anything else found is itself the entry.
    const auto* node = vx_qi<ArchiveFolderItem>(found);
    return vx_qi<ZipArchiveItem>(node ? node->getRealItem() : found);
}

/// Whether the archive gives both entries one name. Bytes that are no valid text decode alike however they differ, and
/// a name that the tree had to change is not the archive's.
bool storeOneName(const ZipArchiveItem& before, const ZipArchiveItem& entry)
{
    const std::optional<VXBytes> earlier = before.undecodedName();
    const std::optional<VXBytes> later = entry.undecodedName();
    return !before.hasFlag(VX_ITEM_FLAG_RENAMED) && earlier.has_value() == later.has_value() &&
           (!earlier || std::ranges::equal(*earlier, *later));
}

} // namespace

bool vxZipNamesTheTop(const ZipArchiveItem& entry)
{
    if (entry.getSize() != 0 || entry.getCompressSize() != 0)
        return false;
    const std::wstring_view name = vxView(entry.getName());
    bool named = false;
    // `start` may equal the length, so a last empty component is looked at too. For "./" the
    // components are "." and "", which gives true; "/" and an empty name have only empty ones and
    // give false, and ".." fails at once.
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
    // Copied before filing, which may rename the entry, because the listeners are told the name
    // that the archive gave.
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
    const ZipArchiveItem* before = entryOfPath(root, entry);
    if (!before || !storeOneName(*before, entry))
        return vxZipAddEntry(root, entry, progress);
    const std::optional<VXArchiveItem*> placed = vxFileItemInPlace(root, &entry, VX_INSERT_MAKE_UNIQUE, progress);
    if (placed)
        entry.pinStoredName();
    return placed;
}

bool vxZipTakePlaceOf(ArchiveFolder& root, ZipArchiveItem& entry, const ZipArchiveItem& local,
                      const ArchiveProgress& progress)
{
    // Must precede the lookup, which goes by the entry's own name. The entry keeps this path even
    // when false is returned.
    entry.setName(local.getPath());
    if (entryOfPath(root, entry) != &local)
        return false;
    const std::optional<VXArchiveItem*> placed = vxFileItemInPlace(root, &entry, 0, progress);
    if (placed && *placed)
        entry.pinStoredName();
    return placed && *placed;
}
