#pragma once

#include <Arcavel/VXSHLink.h>

/// The base of items that can be links. It resolves them within their archive's folder tree, which it only reads.
class SHLink : public VXSHLink {
public:
    /// What `item` finally leads to: itself when it is no link, null when a target is missing or the chain too long.
    static VXArchiveItem* findLinkedItem(VXArchiveItem* item);
    /// Whether `folderItem` is a folder that holds `item` at any depth. A null `folderItem` stands for the root.
    static VXBOOL isParent(VXArchiveItem* folderItem, VXArchiveItem* item);

    VXArchiveItem* getLinkedItem(VXUINT32 flags) override;
};
