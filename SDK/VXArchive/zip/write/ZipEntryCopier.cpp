#include "zip/write/ZipEntryCopier.h"

#include "zip/records/ZipExtraField.h"
#include "zip/security/ZipItemSigner.h"
#include "zip/write/CheckedItemStream.h"
#include "zip/write/ZipCreateArchive.h"
#include "zip/write/ZipEntryEncoder.h"
#include "zip/write/ZipEntrySink.h"

#include <Arcavel/VXStreamFactory.h>

namespace {

constexpr VXUINT16 kRewrite = VX_ITEM_OPTION_REENCRYPT | VX_ITEM_OPTION_RECOMPRESS;

} // namespace

ZipEntryCopier::ZipEntryCopier(ZipCreateItemData& data)
    : m_data(data), m_writer(*data.writer), m_item(*data.item), m_source(*data.sourceItem),
      m_steps(data.options->getOptionFlags() & VX_ITEM_OPTION_COPY_MASK)
{}

void ZipEntryCopier::write()
{
    chooseSigning();
    if (wants(VX_ITEM_OPTION_RESIGN) && !wants(VX_ITEM_OPTION_KEEP_SIGNATURES))
        m_item.delExtraField(ZIP_EXTRA_ITEM_SIGNATURE);

    const bool isFolder = m_item.hasFlag(VX_ITEM_FLAG_FOLDER);
    if (!isFolder && m_source.getSize() > 0 && wants(kRewrite))
        return wants(VX_ITEM_OPTION_RECOMPRESS) ? recompress() : reencrypt();

    readLocalExtra();
    const bool storesNothing = m_source.getSize() == 0 && m_source.getCompressSize() == 0;
    if (isFolder || (storesNothing && m_item.isEncrypted()) || (m_source.isWinZipAES() && wants(kRewrite)))
        dropData();
    if (isFolder)
        m_writer.output().beginEntryWithExtra(m_data, m_localExtra);
    else
        copyStored();
}

/// Where every file has to be signed like the directory, a signature that will do stays, and any other gains one.
void ZipEntryCopier::chooseSigning()
{
    if (!(m_writer.getArchiveOptions()->getAuthMethod() & VX_AUTH_SIGN_ALL))
        return;
    if (m_source.isSignedBy(nullptr, m_writer.signatures().getAlgID()))
        m_steps &= ~VX_ITEM_OPTION_RESIGN;
    else
        m_steps |= VX_ITEM_OPTION_RESIGN | VX_ITEM_OPTION_KEEP_SIGNATURES;
}

void ZipEntryCopier::readLocalExtra()
{
    if (wants(VX_ITEM_OPTION_DROP_LOCAL_EXTRA)) {
        // A reader that goes by the local header could not decrypt the entry without this one.
        const auto isNeeded = [](const ZipExtraRecord& record) { return record.id == ZIP_EXTRA_WINZIP_AES; };
        m_localExtra = vxCopyExtraField(m_item.extraField(), isNeeded);
    } else if (const auto archive =
                   m_data.sourceArchive->extractStream(m_data.context, nullptr, VX_EXTRACT_STREAM_RAW)) {
        m_source.readLocalExtraData(archive, m_localExtra);
        // The name and comment of such a record are written in UTF-8 in both headers now, where it would be stale.
        vxDelExtraField(m_localExtra, ZIP_EXTRA_UNICODE_PATH);
        vxDelExtraField(m_localExtra, ZIP_EXTRA_UNICODE_COMMENT);
    }
}

/// For an entry that has no content, whatever its source stores for it.
void ZipEntryCopier::dropData()
{
    ZipEncryptor::removeEncryption(m_item);
    vxDelExtraField(m_localExtra, ZIP_EXTRA_WINZIP_AES);
    vxDelExtraField(m_localExtra, ZIP_EXTRA_AES_RECIPIENTS);
    m_item.dropData();
    if (m_source.isWinZipAES())
        m_item.setVersion(ZIP_VERSION_DEFAULT);
}

void ZipEntryCopier::copyStored()
{
    if (needsSignatures())
        hashPlainData();
    // A signature covers the data that are written, which for such a link are none.
    const bool storedLink = m_source.hasStoredLinkTarget() && !needsSignatures();
    if (storedLink)
        m_item.restoreStoredLinkTarget();

    ZipOutput& output = m_writer.output();
    const VXUINT64 size = m_item.getCompressSize();
    // A link target that was moved out of the data no longer has the values that the descriptor holds.
    const bool checksDescriptor =
        m_source.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR) && (storedLink || !m_source.hasStoredLinkTarget());
    const bool wideDescriptor = checksDescriptor && hasWideDescriptor();
    const VXStreamPtr stored = openStored(storedLink);
    output.beginEntryWithExtra(m_data, m_localExtra);

    const ProgressStreamPtr progress = m_data.watch(&output.stream(), VX_PROGRESS_COPY_ITEM, size);
    VXUINT64 copied = 0;
    stored->copyTo(progress, size, &copied);
    VXUINT32 status = VX_S_OK;
    if (copied < size)
        status = VX_E_ZIP_TRUNCATED;
    else if (checksDescriptor && !descriptorAgrees(wideDescriptor))
        status = VX_E_ZIP_LOCAL_HEADER;
    if (status != VX_S_OK) {
        progress->finish(status, false);
        vxRaise(status);
    }
    progress->close();
    if (m_item.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR))
        m_item.writeDataDescriptor(&output.stream());
}

/// A failure to reach the stored data, such as a local header that disagrees, ends the copy of the entry with it:
/// where another thread writes the archive, no other report names the entry.
VXStreamPtr ZipEntryCopier::openStored(bool storedLink) const
try {
    return storedLink ? openStoredLinkTarget() : openSource(VX_EXTRACT_STREAM_RAW);
} catch (const VXException& failure) {
    m_data.progress().result(&m_item, VX_PROGRESS_COPY_ITEM, nullptr, failure.getStatus());
    throw;
}

bool ZipEntryCopier::hasWideDescriptor() const
{
    VXBuffer extra;
    m_source.readLocalExtraData(sourceArchiveStream(), extra);
    return vxGetExtraFieldData(ZIP_EXTRA_ZIP64, extra).has_value();
}

/// The source's archive stream stands behind the entry's data. Where a descriptor follows them, the local header need
/// not hold the CRC and sizes, and so only the descriptor can show that the directory's are wrong; a copy would make
/// the headers of the new archive agree on them. A central CRC of 0 leaves it to the descriptor, as for reading.
bool ZipEntryCopier::descriptorAgrees(bool wide) const
{
    const ZipArchiveItemPtr described = ZipArchiveItem::create();
    if (described->readDataDescriptor(sourceArchiveStream(), wide, m_item) == 0)
        return false;
    const VXUINT32 checkSum = m_item.getCheckSum();
    return (checkSum == 0 || described->getCheckSum() == checkSum) &&
           described->getCompressSize() == m_item.getCompressSize() && described->getSize() == m_item.getSize();
}

VXStreamPtr ZipEntryCopier::sourceArchiveStream() const
{
    VXStreamPtr archive = m_data.sourceArchive->extractStream(m_data.context, nullptr, VX_EXTRACT_STREAM_RAW);
    VX_RAISE_IF(!archive, VX_E_NULL_POINTER);
    return archive;
}

void ZipEntryCopier::recompress()
{
    VXStat stat;
    m_source.getStat(stat, 0, nullptr);
    clearDescriptorFlag();
    ZipEntryEncoder::encode(m_data, *plainData(), m_writer.getCompressMethod(stat, *m_data.options));
    m_data.sink->commit();
}

void ZipEntryCopier::reencrypt()
{
    if (m_source.isWinZipAES() || needsSignatures())
        hashPlainData();
    else
        checkPlainData();

    clearDescriptorFlag();
    m_data.setEncryptMethod();
    m_data.checkSumKnown = true;
    m_data.wideHeader = m_data.encryption.storedSize(m_source.getCompressSize()) >= ZIP_OVERFLOW32;
    m_data.sink = m_writer.createSink(m_data);

    const VXStreamPtr compressed = openSource(VX_EXTRACT_STREAM_DECRYPT);
    const ProgressStreamPtr progress =
        m_data.watch(m_data.sink->open(), VX_PROGRESS_ENCRYPT, m_source.getCompressSize());
    VXUINT64 size = 0;
    compressed->copyTo(progress, VX_COPY_ALL, &size);
    VX_RAISE_IF(!m_source.isEncrypted() && size < m_source.getCompressSize(), VX_E_ZIP_TRUNCATED);
    m_data.sink->endData(size);
    progress->close();
    m_data.sink->commit();
}

/// The compressed bytes will pass unread, so only expanding them first can show that they are sound.
void ZipEntryCopier::checkPlainData() const
try {
    plainData()->copyTo(nullptr);
} catch (const VXException& failure) {
    // Bytes that need no decrypting stay what they were, even in a method that is unknown here.
    if (failure.getStatus() != VX_E_ZIP_UNSUPPORTED_METHOD || m_source.isEncrypted())
        throw;
}

bool ZipEntryCopier::needsSignatures() const
{
    return wants(VX_ITEM_OPTION_RESIGN) && ((m_data.options->getAuthMethod() & VX_AUTH_SIGN_ITEM) ||
                                            (m_writer.getArchiveOptions()->getAuthMethod() & VX_AUTH_SIGN_ALL));
}

/// Gives the entry the signatures that are due, and a CRC even if its source stores none.
void ZipEntryCopier::hashPlainData()
{
    ZipItemSigner signer;
    const VXStreamPtr hashes = signer.setupHash(m_writer, nullptr, *m_data.options);
    const ProgressStreamPtr progress = m_data.watch(hashes, VX_PROGRESS_READ, m_item.getSize());
    if (m_source.getSize() > 0)
        plainData()->copyTo(progress);
    signer.saveHash(m_data.context, m_writer, m_writer.signatures(), m_item);
    progress->close();
}

VXStreamPtr ZipEntryCopier::plainData() const
{
    return vxMake<CheckedItemStream>(m_data.context, *m_data.sourceArchive, m_source,
                                     m_writer.getArchiveOptions()->getTempPath());
}

VXStreamPtr ZipEntryCopier::openSource(VXUINT32 flags) const
{
    VXStreamPtr stream = m_data.sourceArchive->extractStream(m_data.context, &m_source, flags);
    VX_RAISE_IF(!stream, VX_E_NULL_POINTER);
    return stream;
}

VXStreamPtr ZipEntryCopier::openStoredLinkTarget() const
{
    const VXStreamPtr archive = sourceArchiveStream();
    m_source.skipLocalHeader(archive, true);
    return vxCreateSubStream(archive, m_item.getCompressSize());
}

void ZipEntryCopier::clearDescriptorFlag()
{
    m_item.setGeneralFlags(m_item.getGeneralFlags() & ~ZIP_FLAG_DATA_DESCRIPTOR);
}
