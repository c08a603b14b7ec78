#pragma once

#include <Arcavel/VXObject.h>

class VXArchiveItem;

enum VX_LINK_TYPE : VXUINT32 {
    VX_LINK_NONE = 0,
    VX_LINK_SYMBOLIC = 1,
    VX_LINK_HARD = 2,
};

/// The longest target of a symbolic link that an archive keeps as the link's data, as some formats do.
inline constexpr VXUINT64 VX_MAX_LINK_TARGET_SIZE = 4096;

/// For `getLinkedItem`: the target may be a folder that holds the link.
inline constexpr VXUINT32 VX_LINK_ALLOW_PARENT = 0x1;

/// The face of an archive item that can be a symbolic or hard link.
class VXSHLink : public VXInterface<VXSHLink, VX_IID_SH_LINK> {
public:
    virtual VX_LINK_TYPE isLink() const = 0;
    /// As `isLink`, and puts the path that a link names into `target`.
    virtual VX_LINK_TYPE getLinkInfo(VXString& target) const = 0;
    /// The item of the same archive that the link finally leads to, or null. Carries no new reference.
    virtual VXArchiveItem* getLinkedItem(VXUINT32 flags) = 0;
};
