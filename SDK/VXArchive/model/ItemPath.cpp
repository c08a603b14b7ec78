#include "model/ItemPath.h"

VXArchiveRootFolder* vxGetArchiveOf(VXArchiveFolder* parent)
{
    while (const VXArchiveFolderItem* node = vx_qi<VXArchiveFolderItem>(parent))
        parent = node->getParentFolder();
    return vx_qi<VXArchiveRootFolder>(parent);
}

bool vxGetBareItemPath(const VXArchiveItem& item, VXString& out, VXArchiveFolder* relativeTo, bool clear)
{
    if (clear) {
        // Most paths are then built in one block, and even an empty one is a text.
        constexpr VXUINT32 kUsualPathLength = 63;
        out.truncate(0);
        out.reallocate(kUsualPathLength);
    }
    const VXArchiveFolderItem* parent = vx_qi<VXArchiveFolderItem>(item.getParentFolder());
    const bool fromRoot = !parent || parent->getFullName(out, relativeTo, false);
    out += item.getName();
    return fromRoot;
}

bool vxGetItemPath(const VXArchiveItem& item, VXString& out, VXArchiveFolder* relativeTo, bool clear)
{
    const bool fromRoot = vxGetBareItemPath(item, out, relativeTo, clear);
    if (item.hasFlag(VX_ITEM_FLAG_FOLDER))
        out += L'/';
    return fromRoot;
}

VXUINT16 vxBeginItemStat(const VXArchiveItem& item, VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo)
{
    const VXUINT16 wanted = stat.getUsageMask();
    stat.setUsageMask(VX_STAT_NAME);
    if (what & VX_ITEM_STAT_FULL_NAME)
        item.getFullName(stat.getName(), relativeTo, true);
    else
        stat.getName() = item.getName();
    return wanted;
}

void vxTrimSelectedName(const VXArchiveItem& item, VXString& path)
{
    if (item.hasFlag(VX_ITEM_FLAG_FOLDER) && !item.hasFlag(VX_ITEM_FLAG_VIRTUAL) && path.endsWith(L'/'))
        path.truncate(path.length() - 1);
}
