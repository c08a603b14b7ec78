/*
 * Puts a cipher in front of the subclass's target when the entry can be encrypted as it is
 * written, and turns the compressed size into the stored one at the end.
 */
#include "zip/write/ZipEntrySink.h"

#include "zip/write/ZipCreateArchive.h"

ZipEntrySink::ZipEntrySink(ZipCreateItemData& data) : m_data(data), m_output(data.writer->output()) {}

VXStream* ZipEntrySink::open()
{
    VXStream* target = begin();
    if (!m_data.encryption.isActive() || encryptsLate())
        return target;
    m_cipher = m_data.encryption.createStream(target);
    return m_cipher;
}

void ZipEntrySink::endData(VXUINT64 compressedSize)
{
    // Moved to a local, the cipher is closed and released before the sizes are set.
    if (const VXStreamPtr cipher = std::move(m_cipher))
        cipher->close();
    m_data.item->setCompressSize(m_data.encryption.storedSize(compressedSize));
    m_data.item->setVersion(ZIP_VERSION_DEFAULT);
}

bool ZipEntrySink::encryptsLate() const
{
    const ZipArchiveItem& item = *m_data.item;
    // A CRC known beforehand or a data descriptor lets the cipher keep up with the data.
    return reportsEncrypting() && !item.isWinZipAES() && !item.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR);
}

bool ZipEntrySink::reportsEncrypting() const
{
    return m_data.encryption.isActive() && !m_data.item->isStrongEncrypted() && !m_data.checkSumKnown;
}
