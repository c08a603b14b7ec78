/*
 * Rebuilds the folder structure of one tree in another by recursion, folders before files at each
 * level, appending so that the order is kept.
 */
#include "engine/edit/TreeCopy.h"

#include "engine/ItemRange.h"
#include "model/ArchiveFolderItem.h"

namespace {

/// A name that the reader had to change is no change by the user.
VXArchiveItemUpdate* asUnchanged(VXArchiveItem* item)
{
    auto* entry = vx_qi<VXArchiveItemUpdate>(item);
    // This clears the flag on the item itself, which the source tree refers to as well.
    if (entry)
        entry->setFlags(0, VX_ITEM_FLAG_RENAMED);
    return entry;
}

} // namespace

void vxCopyTree(VXArchiveFolder* source, ArchiveFolder& target)
{
    if (const auto* level = vx_qi<ArchiveFolder>(source))
        target.setFlags(level->getFlags());

    for (VXArchiveItem* folder : ItemRange::children(source, VX_ITEM_FLAG_FOLDER)) {
        VXArchiveItemUpdate* entry = asUnchanged(folder);
        // A folder without an update interface still gets a node, made from its name; a file
        // without one is left out.
        const auto node = entry ? ArchiveFolderItem::create(entry) : ArchiveFolderItem::create(folder->getName());
        target.insertFolder(node, VX_INSERT_APPEND);
        vxCopyTree(vx_qi<VXArchiveFolder>(folder), node->contents());
    }
    for (VXArchiveItem* file : ItemRange::children(source, VX_ITEM_FLAG_NON_FOLDER)) {
        if (VXArchiveItemUpdate* entry = asUnchanged(file))
            target.insertItem(entry, VX_INSERT_APPEND);
    }
}
