/*
 * Files items into the tree of an archive being read, and settles what happens when a path is
 * already taken. `vxFileItemInPlace` first tries to put the item in an existing entry's place and
 * falls back on `vxFileItem`, which turns a path that is too deep into a report and an empty
 * result. Callers therefore tell a refused item from a filed one by the optional.
 */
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
    // The hint may have been changed by the filing that failed, so the next item starts with a
    // fresh one.
    if (hint)
        *hint = {};
    vxCheckAbort(progress.result(item, VX_PROGRESS_INVALID_ITEM_NAME, name.c_str(), VX_E_ARCHIVE_TOO_DEEP));
    return std::nullopt;
}

namespace {

/// Takes the file of `path` out of the tree for a folder of its name, where `rule` lets it. The file, if any.
VXPtr<VXArchiveItem> takeFileForFolder(ArchiveFolder& root, std::wstring_view path, const PlaceTaking& rule)
{
    if (!rule.folderReplacesFile)
        return {};
    // The lookup is for a file, whose path has no slash at its end: "docs/" is looked up as
    // "docs".
    while (path.ends_with(L'/'))
        path.remove_suffix(1);
    VXPtr<VXArchiveItem> file = root.findItem(VXString(path).c_str(), VX_ITEM_FLAG_NON_FOLDER | VX_FIND_NO_LINKS);
    auto* level = file ? vx_qi<ArchiveFolder>(file->getParentFolder()) : nullptr;
    if (!level || (rule.sameName && !rule.sameName(*file)))
        return {};
    level->removeItem(file);
    return file;
}

} // namespace

std::optional<VXArchiveItem*> vxFileItemInPlace(ArchiveFolder& root, VXArchiveItemUpdate* item, VXUINT32 flags,
                                                const ArchiveProgress& progress, VXPtr<VXArchiveItem>* displaced,
                                                const PlaceTaking& rule)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
    const VXString path = item->getName() ? item->getName() : L"";
    // Three states: an engaged null means not filed yet, a pointer means filed, and empty means
    // refused and already reported. Only the first leads to the ordinary filing below, so a
    // refused item is not reported twice.
    std::optional<VXArchiveItem*> placed = nullptr;
    VXPtr<VXArchiveItem> before;
    if (!item->hasFlag(VX_ITEM_FLAG_FOLDER) && !path.endsWith(L'/')) {
        // Only a name that is there is taken over: a nameless item must not take the place of another one.
        before = root.findItem(path.c_str(), VX_ITEM_FLAG_NON_FOLDER | VX_FIND_NO_LINKS);
        if (before && (!rule.sameName || rule.sameName(*before))) {
            placed = vxFileItem(root, item, (flags & ~VX_INSERT_MAKE_UNIQUE) | VX_INSERT_REPLACE, progress);
            if (!placed || !*placed)
                before = nullptr;
        } else {
            before = nullptr;
        }
    } else if (auto* node =
                   vx_qi<ArchiveFolderItem>(root.findItem(path.c_str(), VX_ITEM_FLAG_FOLDER | VX_FIND_NO_LINKS))) {
        // The item takes the node's name and the folder flag before it becomes the node's real
        // item, since it may have come as "docs/" without that flag.
        item->setName(node->getName());
        item->setFlags(VX_ITEM_FLAG_FOLDER, VX_ITEM_FLAG_NON_FOLDER);
        node->setRealItem(item);
        placed = node;
    } else {
        before = takeFileForFolder(root, vxView(path), rule);
    }
    if (placed && !*placed) {
        // An attempt above may have altered the name, so the item is filed again under the one it
        // came with.
        item->setName(path);
        placed = vxFileItem(root, item, flags, progress);
    }
    if (displaced && placed && *placed)
        *displaced = before;
    return placed;
}

void vxReportRenamedItem(const ArchiveProgress& progress, VXArchiveItem* filed, VXCSTR name)
{
    if (filed && filed->hasFlag(VX_ITEM_FLAG_RENAMED))
        vxCheckAbort(progress.result(filed, VX_PROGRESS_INVALID_ITEM_NAME, name, VX_E_ARCHIVE_INVALID_NAME));
}
