#pragma once

#include "formats/lha/LhaHeader.h"
#include "formats/readonly/ReadOnlyItem.h"

/// An entry of an LHA archive. Its stream position is that of its data, and its checksum a CRC-16.
class LhaArchiveItem final : public ReadOnlyItem {
public:
    explicit LhaArchiveItem(LhaHeader header);

    const LhaHeader& getHeader() const { return m_header; }

    VXUINT32 getUsageMask() const override;
    void getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const override;
    /// The modification date stands in for those that are not stored.
    VXDate getDate(VX_DATE_TYPE type) const override;

private:
    LhaHeader m_header;
};
