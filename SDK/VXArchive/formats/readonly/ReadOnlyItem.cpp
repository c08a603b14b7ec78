/*
 * Turns the dates and attributes that foreign archives store into those of an item, and offers a
 * checksum only where one was stored.
 */
#include "formats/readonly/ReadOnlyItem.h"

#include <sys/stat.h>

VXUINT32 ReadOnlyItem::getUsageMask() const
{
    return BaseArchiveItem::getUsageMask() | (m_checkSum ? VX_ITEM_USAGE_CHECKSUM : 0);
}

void ReadOnlyItem::getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const
{
    const VXUINT16 wanted = stat.getUsageMask();
    BaseArchiveItem::getStat(stat, what, relativeTo);
    // A stored date of 0 looks empty, so it is set here, where `m_hasStoredDate` tells it from a
    // missing one.
    if ((wanted & VX_STAT_MODIFY_DATE) && m_hasStoredDate && m_date.isEmpty())
        stat.setModifyDate(m_date);
}

void ReadOnlyItem::setStoredDate(std::optional<VXDate> date)
{
    m_date = date.value_or(VXDate());
    m_hasStoredDate = date.has_value();
}

void ReadOnlyItem::setKindAndAttributes(bool isFolder, VXUINT32 attributes)
{
    VXUINT32 mode = vxModeOfAttributes(attributes);
    // Without a mode, folders get 0777 and files 0666. A mode of the wrong kind keeps its
    // permissions only: 0100644 on a folder becomes 040644.
    if (mode == 0)
        mode = isFolder ? ACCESSPERMS : DEFFILEMODE;
    else if (isFolder != S_ISDIR(mode))
        mode = (mode & ALLPERMS) | (isFolder ? S_IFDIR : S_IFREG);

    const VXUINT32 dosBits = attributes & VX_ATTR_WINDOWS_MASK & ~VX_ATTR_DIRECTORY;
    setAttributes(vxAttributesOfMode(mode) | dosBits | (isFolder ? VX_ATTR_DIRECTORY : 0));
}
