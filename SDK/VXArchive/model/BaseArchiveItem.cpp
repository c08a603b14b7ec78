#include "model/BaseArchiveItem.h"

#include "model/EncryptSettings.h"
#include "model/ItemPath.h"

#include <sys/stat.h>

void BaseArchiveItem::copy(const BaseArchiveItem& other)
{
    m_parent = other.m_parent;
    m_name = other.m_name;
    m_date = other.m_date;
    m_size = other.m_size;
    m_compressSize = other.m_compressSize;
    m_streamOffset = other.m_streamOffset;
    m_streamSegment = other.m_streamSegment;
    m_attributes = other.m_attributes;
    m_flags = other.m_flags;
}

VXArchiveRootFolder* BaseArchiveItem::getArchive() const
{
    return vxGetArchiveOf(getParentFolder());
}

VXUINT32 BaseArchiveItem::getUsageMask() const
{
    return VX_STAT_NAME | VX_STAT_ATTRIBUTES | VX_STAT_MODIFY_DATE | VX_STAT_SIZE | VX_STAT_COMMENT |
           VX_ITEM_USAGE_COMPRESS_METHOD | VX_ITEM_USAGE_COMPRESS_SIZE | VX_ITEM_USAGE_ENCRYPT_METHOD |
           VX_ITEM_USAGE_STREAM_OFFSET;
}

bool BaseArchiveItem::getFullName(VXString& out, VXArchiveFolder* relativeTo, bool clear) const
{
    return vxGetItemPath(*this, out, relativeTo, clear);
}

void BaseArchiveItem::getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const
{
    const VXUINT16 wanted = vxBeginItemStat(*this, stat, what, relativeTo);
    if (wanted & VX_STAT_ATTRIBUTES)
        stat.setAttributes(m_attributes);
    if ((wanted & VX_STAT_MODIFY_DATE) && !m_date.isEmpty())
        stat.setModifyDate(m_date);
    if (wanted & VX_STAT_SIZE)
        stat.setSize(m_size);
    if (const VXCSTR comment = wanted & VX_STAT_COMMENT ? getComment() : nullptr)
        stat.setComment(comment);
}

void BaseArchiveItem::setStat(const VXStat& stat, VXUINT16)
{
    if (stat.has(VX_STAT_ATTRIBUTES))
        setAttributes(stat.getAttributes());
    if (stat.has(VX_STAT_COMMENT))
        setComment(stat.getComment());
    if (stat.has(VX_STAT_MODIFY_DATE))
        m_date = stat.getModifyDate();
    if (stat.has(VX_STAT_NAME))
        m_name = stat.getName();
    if (stat.has(VX_STAT_SIZE))
        m_size = stat.getSize();
}

float BaseArchiveItem::getCompressRatio() const
{
    if (m_size == 0)
        return 0;
    const auto saved = static_cast<VXINT64>(m_size - m_compressSize);
    return static_cast<float>(saved) / static_cast<float>(m_size) * 100;
}

VXCSTR BaseArchiveItem::getCompressMethodName(VXString& out, VXUINT32) const
{
    out = VXCompressMethod::getName(getCompressMethodID());
    return out;
}

VX_ENCRYPT_METHOD BaseArchiveItem::getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const
{
    return EncryptSettings().report(keyLength, flags);
}

VXCSTR BaseArchiveItem::getEncryptMethodName(VXString& out, VXUINT32) const
{
    out.truncate(0);
    return out.c_str();
}

void BaseArchiveItem::setAttributes(VXUINT32 attributes)
{
    m_attributes = attributes;
    const bool folder = (attributes & VX_ATTR_DIRECTORY) || S_ISDIR(vxModeOfAttributes(attributes));
    m_flags = (m_flags & ~VX_ITEM_FILES_AND_FOLDERS) | (folder ? VX_ITEM_FLAG_FOLDER : VX_ITEM_FLAG_NON_FOLDER);
}

void BaseArchiveItem::setDate(const VXDate& date, VX_DATE_TYPE type)
{
    if (type == VX_DATE_MODIFY)
        m_date = date;
}

void BaseArchiveItem::setStreamPosition(VXUINT64 offset, VXUINT32 segment, VXUINT16)
{
    m_streamOffset = offset;
    m_streamSegment = segment;
}
