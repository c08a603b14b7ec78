// Changing, moving and deleting the items of the editable archive.

#include "engine/edit/DelayArchive.h"
#include "engine/edit/DelayArchiveItem.h"
#include "engine/link/DataLinkArchive.h"
#include "model/ArchiveFolderItem.h"

namespace {

/// These need the item's data to be written anew.
constexpr VXUINT16 kRewriteOptions = VX_ITEM_OPTION_REENCRYPT | VX_ITEM_OPTION_RECOMPRESS | VX_ITEM_OPTION_RESIGN;

/// Free for the caller's own use.
constexpr VXUINT32 kUserItemFlags = 0xF0000000;
// Any other bit that a caller passes to `modifyItemFlags` is dropped, so states such as
// `VX_ITEM_FLAG_MODIFIED` stay under the control of the archive.
constexpr VXUINT32 kModifiableItemFlags = kUserItemFlags | VX_ITEM_FLAG_DELETED | VX_ITEM_FLAG_TEXT |
                                          VX_ITEM_FLAG_RENAMED | VX_ITEM_FLAG_CLEAR_ARCHIVE_BIT |
                                          VX_ITEM_FLAG_DELETE_SOURCE;

/// An item that is left without a state is unchanged again. False for an item that cannot be changed.
bool changeFlags(VXArchiveItem* item, VXUINT32 set, VXUINT32 clear)
{
    const auto change = [&](auto* target) {
        // `setFlags` returns the flags as they are after the change, so a clear that takes away
        // the last state bit is noticed here and the item becomes unchanged.
        if (target && !(target->setFlags(set, clear) & VX_ITEM_FLAG_STATE_MASK))
            target->setFlags(VX_ITEM_FLAG_UNCHANGED, 0);
        return target != nullptr;
    };
    // The folder node is tried only when the item does not answer `VXArchiveItemUpdate`, so the
    // change is made once.
    return change(vx_qi<VXArchiveItemUpdate>(item)) || change(vx_qi<ArchiveFolderItem>(item));
}

ArchiveFolder& parentLevelOf(VXArchiveItem* item)
{
    ArchiveFolder* level = vx_qi<ArchiveFolder>(item->getParentFolder());
    VX_RAISE_IF(!level, VX_E_INVALID_PARAMETER);
    return *level;
}

// Walks from the level's own folder up through the parents and compares addresses. The level of
// `folder` itself counts: for a folder a that is to go into a/b, the walk visits b, then a, and
// answers true.
bool liesWithin(const ArchiveFolder& level, const VXArchiveItem* folder)
{
    for (auto* node = vx_qi<VXArchiveItem>(level.getFolder()); node;
         node = vx_qi<VXArchiveItem>(node->getParentFolder())) {
        if (node == folder)
            return true;
    }
    return false;
}

VXArchiveItem* replaceFileByFolder(VXArchiveItem* file)
{
    ArchiveFolder& level = parentLevelOf(file);
    // The name is read while the file still stands in its level. The caller has to go on with the
    // returned node, not with `file`.
    const auto node = ArchiveFolderItem::create(file->getName());
    level.removeItem(file);
    return level.insertFolder(node, 0);
}

/// The folder's contents go with it.
VXArchiveItem* replaceFolderByFile(VXArchiveItem* folder, const VXStat& stat)
{
    ArchiveFolder& level = parentLevelOf(folder);
    const auto file = vxMake<DelayArchiveItem>(stat);
    // The folder's name is used whatever name `stat` has.
    file->setName(folder->getName());
    file->setFlags(VX_ITEM_FLAG_NON_FOLDER, 0);
    level.removeFolder(vx_qi<VXArchiveFolderItem>(folder));
    return level.insertItem(file, 0);
}

} // namespace

VXDataLinkPtr DelayArchive::createLocalLink(VXArchiveItem* item)
{
    // A pending item hands out the link it already has, which is null when it has no data.
    if (const auto* pending = vx_qi<DelayArchiveItem>(item))
        return pending->getDataLink();
    return vxMake<DataLinkArchive>(m_pSourceArchive, item);
}

VXDataLinkPtr DelayArchive::createRemoteLink(VXArchiveItem* item)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
    VXDataLink* link = vx_qi<VXDataLink>(item);
    // A file or moniker link is handed on as it is. Anything else is named by the archive's file
    // and the item's path, which needs an archive that has a file name; without one the link is
    // empty.
    if (link && (link->getType() == VX_DATA_LINK_FILE || link->getType() == VX_DATA_LINK_MONIKER))
        return link;
    if (m_sourceName.isEmpty())
        return {};
    return vxCreateDataLinkMoniker(m_sourceName, item->getPath());
}

VXArchiveItem* DelayArchive::modifyItem(VXArchiveContext* context, VXArchiveItem* item, VXStat* stat,
                                        VXArchiveFolder* folder, VXDataLink* link, VXItemOptions* options)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
    requireDelayFlag(ALLOW_EDIT);
    if (stat) {
        // The item may be replaced here and again by `convertItem`, so callers must use the
        // returned one.
        item = applyKindOrName(context, item, *stat, folder);
        // The name has been dealt with. Left in the mask, it would count as a changed status
        // below, and a mere rename would convert the item in any archive but a ZIP.
        stat->setUsageMask(0, VX_STAT_NAME);
    }

    // Only ZIP entries can take a new status in place.
    const bool changesStatus = stat && stat->getUsageMask() != VX_STAT_NONE;
    // A new date alone converts an item of a tar, but not one of a ZIP; a new link or a request to
    // recompress converts it in both.
    const bool converts = link || (options && (options->getOptionFlags() & kRewriteOptions)) ||
                          (changesStatus && m_type != VX_ARCHIVE_TYPE_ZIP);
    if (item && converts)
        item = convertItem(item);
    if (!item)
        return nullptr;

    auto* pending = converts ? vx_qi<DelayArchiveItem>(item) : nullptr;
    // The link has to be in place before the options are set, because what `setOptions` keeps
    // depends on where the data come from. The original link stays, so the item still replaces its
    // source entry.
    if (pending && link)
        pending->setDataLink(link);
    // Modifying a deleted item brings it back.
    changeFlags(item, 0, VX_ITEM_FLAG_DELETED);
    if (auto* update = vx_qi<VXArchiveItemUpdate>(item)) {
        if (stat)
            update->setStat(*stat, 0);
        if (options)
            update->setOptions(options);
    }
    if (pending)
        inheritEncryption(*pending);
    return item;
}

/// Turns a file into a folder or back, or else gives it the name in `stat`.
VXArchiveItem* DelayArchive::applyKindOrName(VXArchiveContext* context, VXArchiveItem* item, VXStat& stat,
                                             VXArchiveFolder* folder)
{
    // A change of kind ends here: the item keeps its old name, even if `stat` has another.
    if (stat.has(VX_STAT_ATTRIBUTES) && stat.isFolder() != item->hasFlag(VX_ITEM_FLAG_FOLDER))
        return stat.isFolder() ? replaceFileByFolder(item) : replaceFolderByFile(item, stat);
    if (!stat.has(VX_STAT_NAME))
        return item;

    VX_RAISE_IF(stat.getName().isEmpty(), VX_E_ARCHIVE_INVALID_NAME);
    // An item that is already found under this name is left alone, and so is not marked as
    // renamed.
    if (levelOf(folder)->findItem(stat.getName(), VX_ITEM_FILES_AND_FOLDERS) != item)
        item = renameItem(context, item, folder, stat.getName());
    // A virtual folder gets an entry of its own to hold the status. It is named after the node,
    // since the name in `stat` may be a path.
    if (auto* node = vx_qi<ArchiveFolderItem>(item); node && node->hasFlag(VX_ITEM_FLAG_VIRTUAL)) {
        const auto entry = vxMake<DelayArchiveItem>(stat);
        entry->setName(node->getName());
        entry->setFlags(VX_ITEM_FLAG_FOLDER, 0);
        node->convertToReal(entry);
    }
    return item;
}

/// Makes an item of the source one that is written anew. Returns what then stands in the tree, which answers
/// `DelayArchiveItem`; null for an item that is in no folder.
VXArchiveItem* DelayArchive::convertItem(VXArchiveItem* item)
{
    if (vx_qi<DelayArchiveItem>(item))
        return item;
    ArchiveFolder* level = vx_qi<ArchiveFolder>(item->getParentFolder());
    if (!level)
        return nullptr;

    VXStat stat;
    item->getStat(stat, 0, nullptr);
    const auto pending = vxMake<DelayArchiveItem>(stat);
    // The copied flags bring the old state along, so the call that replaces it has to come second.
    pending->setFlags(item->getFlags(), 0);
    pending->setFlags(VX_ITEM_FLAG_MODIFIED, VX_ITEM_FLAG_UNCHANGED | VX_ITEM_FLAG_DELETED);

    // A folder's node stays in the tree with its contents, and only the entry behind it is
    // exchanged. Without a real entry there is nothing in the source to link to.
    if (auto* node = vx_qi<ArchiveFolderItem>(item)) {
        if (node->getRealItem())
            pending->setDataLink(vxMake<DataLinkArchive>(m_pSourceArchive, item));
        node->setRealItem(pending);
        return node;
    }

    pending->setOriginalDataLink(vxMake<DataLinkArchive>(m_pSourceArchive, item));
    level->removeItem(item);
    // The entry still has to find its archive, which holds the certificates of its signers.
    vx_qi<VXArchiveItemUpdate>(item)->setParentFolder(m_pSourceArchive);
    return level->insertItem(pending, 0);
}

VXUINT32 DelayArchive::modifyItemFlags(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 set, VXUINT32 clear,
                                       VXBOOL recursive)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
    requireDelayFlag(ALLOW_EDIT);
    // Added after the masking, because callers may not clear this bit themselves.
    const VXUINT32 implied = set & VX_ITEM_FLAG_DELETED ? VX_ITEM_FLAG_UNCHANGED : 0;
    VXUINT32 count = changeFlags(item, set & kModifiableItemFlags, (clear & kModifiableItemFlags) | implied) ? 1 : 0;

    if (auto* folder = vx_qi<VXArchiveFolderItem>(item); folder && recursive) {
        // The children get the caller's own bits, and each call masks them again. A folder with
        // two files that can all be changed counts 3.
        for (VXArchiveItem* child : ItemRange::children(folder, VX_ITEM_FILES_AND_FOLDERS))
            count += modifyItemFlags(context, child, set, clear, true);
    }
    return count;
}

VXArchiveItem* DelayArchive::renameItem(VXArchiveContext*, VXArchiveItem* item, VXArchiveFolder* folder, VXCSTR newName)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(!newName, VX_E_ARCHIVE_INVALID_NAME);
    ArchiveFolder& from = parentLevelOf(item);

    VXString name;
    // `newName` may lead to another level, so this also moves items.
    ArchiveFolder* to = levelOf(folder)->parsePath(name, newName, true);
    if (!to)
        return nullptr;
    // A folder that went below itself would be cut off from the tree.
    VX_RAISE_IF(name.isEmpty() || liesWithin(*to, item), VX_E_ARCHIVE_INVALID_NAME);
    // A file and a folder may not share a name either. These checks come before the first removal,
    // so a refused name leaves the item where it was.
    for (const VXUINT32 kind : {VX_ITEM_FLAG_FOLDER, VX_ITEM_FLAG_NON_FOLDER}) {
        const VXArchiveItem* namesake = to->findItemType(name, kind | VX_FIND_NO_LINKS);
        VX_RAISE_IF(namesake && namesake != item, VX_E_ARCHIVE_DUPLICATE_ITEM);
    }

    // The pointer holds the node while it is in no level. It is renamed between removal and
    // insertion, so that no level holds an item whose name changes beneath it.
    if (const VXPtr<ArchiveFolderItem> node = vx_qi<ArchiveFolderItem>(item)) {
        from.removeFolder(node);
        node->setName(name);
        node->setFlags(VX_ITEM_FLAG_RENAMED, 0);
        return to->insertFolder(node, 0);
    }
    const VXPtr<VXArchiveItemUpdate> file = vx_qi<VXArchiveItemUpdate>(item);
    // Checked before the removal, so that an item that cannot be renamed stays in its level.
    if (!file)
        return nullptr;
    from.removeItem(file);
    file->setName(name);
    file->setFlags(VX_ITEM_FLAG_RENAMED, 0);
    return to->insertItem(file, 0);
}
