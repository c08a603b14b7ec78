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
        setKindAndAttributes(isFolder, vxAttributesOfMode(S_IFREG | (header.mode & ALLPERMS)));
        m_date = header.timeStamp;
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
