#pragma once

#include "model/BaseArchiveItem.h"

#include <optional>

/// The method id of every compression that ZIP has no number for. Only its name tells such methods apart.
inline constexpr auto VX_COMPRESS_METHOD_FOREIGN = static_cast<VX_COMPRESS_METHOD>(255);

/// The base of the items of 7z, RAR, ARJ and LHA archives, which add a checksum and a method of their own.
class ReadOnlyItem : public BaseArchiveItem {
public:
    VXUINT32 getUsageMask() const override;
    void getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const override;
    VXUINT32 getCheckSum() const override { return m_checkSum.value_or(0); }
    VX_COMPRESS_METHOD getCompressMethodID() const override { return m_methodID; }
    VXCSTR getCompressMethodName(VXString& out, VXUINT32) const override { return out = m_methodName; }

protected:
    /// Takes the stored attributes as far as they agree with `isFolder`. Without a UNIX mode in them the item gets
    /// every permission that suits its kind, for the creation mask to narrow.
    void setKindAndAttributes(bool isFolder, VXUINT32 attributes);
    /// Nothing leaves the date empty; a stored date is kept even when it is 1970-01-01 00:00:00, which is 0.
    void setStoredDate(std::optional<VXDate> date);

    std::optional<VXUINT32> m_checkSum;
    VX_COMPRESS_METHOD m_methodID = VX_COMPRESS_METHOD_FOREIGN;
    bool m_hasStoredDate = false;
    VXString m_methodName;
};

/// From an MS-DOS date in the high half and time in the low half.
inline VXDate vxDateOfDosStamp(VXUINT32 stamp)
{
    return {static_cast<VXUINT16>(stamp >> 16), static_cast<VXUINT16>(stamp)};
}
