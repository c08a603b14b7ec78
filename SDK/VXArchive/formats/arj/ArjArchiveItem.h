#pragma once

#include "formats/readonly/ReadOnlyItem.h"
#include "model/SHLink.h"

struct ArjHeader;

/// An entry of an ARJ archive. Its stream position is that of the header of its first part.
class ArjArchiveItem final : public VXSmartObject<ReadOnlyItem, SHLink> {
public:
    explicit ArjArchiveItem(const ArjHeader& header);

    /// The sizes add up. Each part has a checksum of its own, and the item shows the last.
    void addPart(const ArjHeader& part);

    void getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const override;
    VX_LINK_TYPE isLink() const override { return m_linkType; }
    VX_LINK_TYPE getLinkInfo(VXString& target) const override;

private:
    VXString m_linkTarget;
    VX_LINK_TYPE m_linkType = VX_LINK_NONE;
};
