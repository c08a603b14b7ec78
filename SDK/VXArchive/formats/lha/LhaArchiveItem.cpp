/*
 * Turns a parsed LHA header into an archive item. The constructor copies the header's main values
 * into the inherited fields once, and the header itself is kept, because the later queries go back
 * to it for the creation and access dates, the owner ids and the link target.
 */
#include "formats/lha/LhaArchiveItem.h"

#include <sys/stat.h>

LhaArchiveItem::LhaArchiveItem(LhaHeader header) : m_header(std::move(header))
{
    m_name = VXString(m_header.name);
    // A link is ruled out first, since its DOS attributes or mode may still say folder.
    const bool isFolder = !m_header.isLink() && (m_header.isFolder() || (m_header.dosAttributes & VX_ATTR_DIRECTORY) ||
                                                 S_ISDIR(m_header.mode));
    setKindAndAttributes(isFolder, vxAttributesOfMode(m_header.mode) | m_header.dosAttributes);
    // Replaces the file type and keeps the permission bits: with 0755 the mode passed on is
    // 0120755.
    if (m_header.isLink())
        setAttributes(vxAttributesOfMode(S_IFLNK | (vxModeOfAttributes(m_attributes) & ALLPERMS)));

    m_date = m_header.modifyDate;
    m_size = m_header.size;
    m_compressSize = m_header.compressSize;
    m_checkSum = m_header.crc;
    m_methodName = VXString("LHA" + m_header.method);
    if (m_header.isStored() || m_header.isFolder() || m_header.isLink())
        m_methodID = VX_COMPRESS_METHOD_STORE;
}

VXUINT32 LhaArchiveItem::getUsageMask() const
{
    return ReadOnlyItem::getUsageMask() | (m_header.createDate.isEmpty() ? 0 : VX_STAT_CREATE_DATE) |
           (m_header.accessDate.isEmpty() ? 0 : VX_STAT_ACCESS_DATE);
}

void LhaArchiveItem::getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const
{
    ReadOnlyItem::getStat(stat, what, relativeTo);
    if (!m_header.createDate.isEmpty())
        stat.setCreateDate(m_header.createDate);
    if (!m_header.accessDate.isEmpty())
        stat.setAccessDate(m_header.accessDate);
    // Zero is also what a header without an owner leaves, so it is not reported as an id.
    if (m_header.userId != 0)
        stat.setUserID(m_header.userId);
    if (m_header.groupId != 0)
        stat.setGroupID(m_header.groupId);
    if (m_header.isLink()) {
        stat.setLinkName(VXString(m_header.linkTarget));
        stat.setLinkCount(1);
    }
}

VXDate LhaArchiveItem::getDate(VX_DATE_TYPE type) const
{
    if (type == VX_DATE_CREATE && !m_header.createDate.isEmpty())
        return m_header.createDate;
    if (type == VX_DATE_ACCESS && !m_header.accessDate.isEmpty())
        return m_header.accessDate;
    return m_date;
}
