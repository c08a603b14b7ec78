/*
 * Fills an archive item from what the library tells of an entry, and splits its list of methods
 * into compression and encryption.
 */
#include "formats/sevenzip/SevenZipArchiveItem.h"

#include "formats/sevenzip/SevenZipEntry.h"

SevenZipArchiveItem::SevenZipArchiveItem(const SevenZipEntry& entry)
{
    m_name = entry.path;
    setKindAndAttributes(entry.isFolder, entry.attributes);
    m_size = entry.size;
    m_compressSize = entry.packedSize;
    setStoredDate(entry.modifyDate);
    m_checkSum = entry.checkSum;

    const std::wstring_view methods = entry.methods.view();
    const std::size_t blank = methods.find(L' ');
    // "LZMA2:24 7zAES" gives "LZMA2:24" here and "7zAES" below. Without a blank, `npos` takes the
    // whole text.
    m_methodName =
        VXString(methods.empty() ? VXCompressMethod::getName(VX_COMPRESS_METHOD_STORE) : methods.substr(0, blank));
    if (entry.isEncrypted && !entry.isFolder) {
        m_flags |= VX_ITEM_FLAG_ENCRYPT;
        if (blank != methods.npos)
            m_encryptMethodName += methods.substr(blank + 1);
    }
}
