#include "formats/arj/ArjArchiveItem.h"

#include "formats/arj/ArjHeader.h"

#include <sys/stat.h>

namespace {

VXUINT32 codePageOf(const ArjHeader& header)
{
    if (header.has(ArjHeader::kAnsiName))
        return VX_CP_ANSI;
    return header.madeOnUnix ? VX_CP_UTF8 : VX_CP_OEM;
}

} // namespace

ArjArchiveItem::ArjArchiveItem(const ArjHeader& header)
{
    const bool isFolder = header.fileType == ArjHeader::kFolder;
    m_name = VXString(header.name, codePageOf(header));
    if (header.madeOnUnix) {
        // The bits above the permissions are ARJ's own, not a UNIX file type.
        const bool isSymbolicLink = header.isLink() && !header.isHardLink;
        setKindAndAttributes(isFolder,
                             vxAttributesOfMode((isSymbolicLink ? S_IFLNK : S_IFREG) | (header.mode & ALLPERMS)));
        m_date = header.timeStamp;
        if (header.isLink()) {
            m_linkTarget = VXString(header.linkTarget, codePageOf(header));
            m_linkType = isSymbolicLink ? VX_LINK_SYMBOLIC : VX_LINK_HARD;
            m_flags |= VX_ITEM_FLAG_LINK;
        }
    } else {
        m_name.findAndReplace(L'\\', L'/');
        setKindAndAttributes(isFolder, header.mode);
        m_date = vxDateOfDosStamp(header.timeStamp);
    }
    // A label names the disc or the chapter that the entries after it belong to: it is no file.
    if (header.fileType == ArjHeader::kVolumeLabel || header.fileType == ArjHeader::kChapterLabel)
        setAttributes(VX_ATTR_VOLUME_LABEL);

    m_methodName = L"ARJ ";
    m_methodName += static_cast<VXCHAR>(L'0' + header.method);
    if (header.method == ArjHeader::kStored)
        m_methodID = VX_COMPRESS_METHOD_STORE;
    else
        m_flags |= VX_ITEM_FLAG_COMPRESS;
    if (header.has(ArjHeader::kEncrypted))
        m_flags |= VX_ITEM_FLAG_ENCRYPT;
    if (header.fileType == ArjHeader::kText)
        m_flags |= VX_ITEM_FLAG_TEXT;
    addPart(header);
}

void ArjArchiveItem::addPart(const ArjHeader& part)
{
    m_compressSize += part.compressSize;
    m_size += part.size;
    m_checkSum = part.crc;
}

void ArjArchiveItem::getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const
{
    const VXUINT16 wanted = stat.getUsageMask();
    ReadOnlyItem::getStat(stat, what, relativeTo);
    if (m_linkType == VX_LINK_NONE)
        return;
    if (wanted & VX_STAT_LINK_NAME)
        stat.setLinkName(m_linkTarget);
    if (wanted & VX_STAT_LINK_COUNT)
        stat.setLinkCount(m_linkType == VX_LINK_HARD ? 2 : 1);
}

VX_LINK_TYPE ArjArchiveItem::getLinkInfo(VXString& target) const
{
    target = m_linkTarget;
    return m_linkType;
}
