#include "model/SHLink.h"

#include <Arcavel/VXArchiveFolder.h>

namespace {

VXArchiveFolder* parentOf(VXArchiveFolder* folder)
{
    const auto* item = vx_qi<VXArchiveItem>(folder);
    return item ? item->getParentFolder() : nullptr;
}

VXArchiveItem* lookUp(VXArchiveFolder* folder, VXCSTR path)
{
    return folder->findItem(path, VX_ITEM_FILES_AND_FOLDERS | VX_FIND_NO_LINKS);
}

/// One resolution. Its limit counts every link, also those met on the way to a target, and so ends every cycle.
class Links {
public:
    VXArchiveItem* followLinkChain(VXArchiveItem* item)
    {
        while (const auto* link = vx_qi<VXSHLink>(item)) {
            VXString target;
            const VX_LINK_TYPE kind = link->getLinkInfo(target);
            if (kind == VX_LINK_NONE)
                break;
            if (++m_followed >= kLimit)
                return nullptr;
            item = findLinkTarget(kind == VX_LINK_HARD ? item->getArchive() : item->getParentFolder(), target);
        }
        return item;
    }

private:
    static constexpr VXUINT32 kLimit = 32;

    VXArchiveItem* findLinkTarget(VXArchiveFolder* folder, const VXString& target)
    {
        if (!folder || !target)
            return nullptr;
        if (VXArchiveItem* found = lookUp(folder, target))
            return found;

        std::wstring_view path = target.view();
        for (std::size_t slash; folder && (slash = path.find(L'/')) != path.npos; path.remove_prefix(slash + 1))
            folder = enter(folder, path.substr(0, slash));
        return folder ? lookUp(folder, VXString(path).c_str()) : nullptr;
    }

    VXArchiveFolder* enter(VXArchiveFolder* folder, std::wstring_view name)
    {
        if (name == L".")
            return folder;
        if (name == L"..")
            return parentOf(folder);
        VXArchiveItem* found = lookUp(folder, VXString(name).c_str());
        auto* child = vx_qi<VXArchiveFolder>(found);
        return child ? child : vx_qi<VXArchiveFolder>(followLinkChain(found));
    }

    VXUINT32 m_followed = 0;
};

} // namespace

VXArchiveItem* SHLink::findLinkedItem(VXArchiveItem* item)
{
    return Links().followLinkChain(item);
}

VXBOOL SHLink::isParent(VXArchiveItem* folderItem, VXArchiveItem* item)
{
    if (!item || !folderItem)
        return item != nullptr;
    const auto* wanted = vx_qi<VXArchiveFolder>(folderItem);
    for (VXArchiveFolder* folder = item->getParentFolder(); wanted && folder; folder = parentOf(folder)) {
        if (folder == wanted)
            return true;
    }
    return false;
}

VXArchiveItem* SHLink::getLinkedItem(VXUINT32 flags)
{
    auto* self = vx_qi<VXArchiveItem>(this);
    VXArchiveItem* target = findLinkedItem(self);
    return (flags & VX_LINK_ALLOW_PARENT) || !isParent(self, target) ? target : nullptr;
}
