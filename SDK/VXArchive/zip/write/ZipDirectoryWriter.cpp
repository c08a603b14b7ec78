/*
 * Writes the central directory and the end records in one pass. Headers are collected in
 * `m_headers` and flushed to `m_directory`, which hashes the plain bytes and passes them on
 * through the compressor and the cipher, where there are such, to the archive. `openCoding` must
 * run first, since it decides whether the directory is coded, and `closeCoding` must run before
 * the sizes are used or the signature is written. Sizes and counts build up in `m_size` and
 * `m_end`, so an object serves for one call of `write`.
 */
#include "zip/write/ZipDirectoryWriter.h"

#include "zip/records/ZipRecordIO.h"
#include "zip/write/ZipCreateArchive.h"

#include <Arcavel/VXHash.h>
#include <Arcavel/VXMultiStream.h>

#include <utility>

namespace {

constexpr VXUINT32 kHeaderBufferSize = 65536;
constexpr VXUINT16 kBestDeflateLevel = 9;

void addRecord(auto& target, VXUINT16 id, VXBytes data)
{
    if (!data.empty())
        target.addExtraField(id, data);
}

/// Runs `write` with the records of the whole directory in `entry`, which itself does not keep them.
void carryingRecords(ZipArchiveItem& entry, VXBytes signer, VXBytes certificates, const auto& write)
{
    addRecord(entry, ZIP_EXTRA_DIRECTORY_SIGNER, signer);
    addRecord(entry, ZIP_EXTRA_CERTIFICATES, certificates);
    // The size and the bytes of the header both have to be obtained inside this call, because the
    // added fields count in both.
    write();
    entry.delExtraField(ZIP_EXTRA_DIRECTORY_SIGNER);
    entry.delExtraField(ZIP_EXTRA_CERTIFICATES);
}

} // namespace

ZipDirectoryWriter::ZipDirectoryWriter(ZipCreateArchive& writer, VXArchiveContext* context,
                                       const ZipCentralExtraData& extraData, VXUINT64 entryCount)
    : m_writer(writer), m_output(writer.output()), m_context(context), m_extraData(extraData), m_entryCount(entryCount)
{}

ZipDirectoryWriter::~ZipDirectoryWriter()
{
    // If `write` was left by an exception the compressor may still be open, and it is closed here
    // without flushing the rest.
    if (m_compressor)
        m_compressor->closeNoFlush();
}

const ZipCentralDirEnd& ZipDirectoryWriter::write(VXString& comment)
{
    VXStream& archive = m_output.stream();
    // A first guess: `placeHeader` replaces it when the first header of a plain directory is
    // placed.
    m_end.setDirectoryOffset(archive.tell());
    m_end.setDirectorySegment(m_lastSegment = archive.getSegment());

    if (m_entryCount > 0) {
        ZipDS& signatures = m_writer.signatures();
        VXStream* target = openCoding(comment);
        // A kept signature holds only for the same plain directory, so it is forgotten if the
        // directory is coded or its digest has changed. This is settled before `signCentralInit`
        // and before the first header goes out.
        if (!signatures.keptDigest().isEmpty() &&
            (isCoded() || digestOfHeaders(signatures.keptSignerRecord(), saveCertificates(), signatures.getAlgID()) !=
                              signatures.keptDigest()))
            signatures.forgetKept();
        const VXBuffer signer = signatures.signCentralInit(m_context, m_writer);
        VXUINT16 hashAlg = signatures.getAlgID();
        // An unsigned but coded directory still gets a hash, by the options' algorithm. The cast
        // cannot give null here, since `openCoding` codes nothing without these options.
        if (hashAlg == VX_HASH_ALG_NONE && isCoded())
            hashAlg = vx_qi<VXArchiveOptionsCD>(m_writer.getArchiveOptions())->getHashAlg();
        m_directory = HashStream::create(m_writer.getSession(), target, hashAlg);

        writeCentralHeaders(signer, saveCertificates());
        closeCoding();
        const VXUINT32 signatureSize = signatures.signCentral(m_context, m_writer, *m_directory, archive);
        // The signature follows the directory and counts as part of it: 1000 stored bytes and a
        // signature of 200 give 1200.
        m_end.setDirectorySize(m_end.getCompressSize() + signatureSize);
        if (const VXHashPtr hash = m_directory->getHash(hashAlg)) {
            VXBuffer value;
            hash->getHashValue(value);
            m_end.setHash(hashAlg, value);
        }
    }

    m_end.setComment(comment);
    if (const auto& stored = m_writer.sourceComment())
        m_end.keepCommentBytes(stored->first, stored->second);
    m_end.write(&archive, m_output.isSegmented());
    return m_end;
}

/// Returns the stream for the directory's plain bytes.
VXStream* ZipDirectoryWriter::openCoding(VXString& comment)
{
    VXStream* target = &m_output.stream();
    const auto* options = vx_qi<VXArchiveOptionsCD>(m_writer.getArchiveOptions());
    if (!options)
        return target;

    m_encryption = m_writer.encryptor().setupDirectory(m_context, comment);
    if (m_encryption.isActive()) {
        const CryptoMethod& method = *m_writer.encryptor().getCentralMethod();
        m_end.setEncryptMethod(method.getEncryptMethod(), method.getKeyLength(), method.getFlags());
        m_end.setVersionToExtract(method.versionToExtract(), false);
        // The compressor opened below writes into the cipher, so the directory is compressed first
        // and then encrypted.
        target = m_cipher = m_encryption.createStream(target);
    }

    VXUINT16 level = 0;
    VXUINT16 settings = 0;
    VX_COMPRESS_METHOD method = options->getCompressMethodID(&level, &settings);
    if (method == VX_COMPRESS_METHOD_STORE)
        return target;
    // A method that cannot compress a stream is replaced by Deflate at level 9. The end record is
    // given the method after this choice, so it names the one really used.
    if (!(VXCompressMethod::getCapabilities(method) & VX_COMPRESS_CAN_STREAM_COMPRESS))
        std::tie(method, level, settings) = std::tuple(VX_COMPRESS_METHOD_DEFLATE, kBestDeflateLevel, 0);
    m_end.setCompressMethod(method);
    m_compressor = vxCreateCompressStreamEx(m_writer.getSession(), target, true, method, level, settings);
    return m_compressor;
}

void ZipDirectoryWriter::closeCoding()
{
    // The compressor's last output goes through the cipher, so the cipher has to be closed after
    // it.
    if (m_compressor)
        m_compressor->close();
    if (m_cipher)
        m_cipher->close();
    m_end.setNormalSize(m_size);
    // If 5000 plain bytes are compressed to 1800, the normal size is 5000, and this one is what
    // `storedSize` makes of 1800.
    m_end.setCompressSize(m_encryption.storedSize(m_compressor ? m_compressor->getCompressBytes() : m_size));
}

VXBuffer ZipDirectoryWriter::saveCertificates() const
try {
    return m_writer.signatures().saveStoreRecord(ZIP_EXTRA_CERTIFICATES);
} catch (const VXException&) {
    // The signatures can still be checked by whoever has the certificates.
    return {};
}

void ZipDirectoryWriter::writeArchiveExtraData(VXBytes signer, VXBytes certificates)
{
    // Works on a copy, because the writer holds only a const reference to the caller's records.
    ZipCentralExtraData records = m_extraData;
    if (m_cipher)
        addRecord(records, ZIP_EXTRA_RECIPIENTS, m_writer.signatures().saveStoreRecord(ZIP_EXTRA_RECIPIENTS));
    addRecord(records, ZIP_EXTRA_DIRECTORY_SIGNER, signer);
    addRecord(records, ZIP_EXTRA_CERTIFICATES, certificates);
    // Counted in `m_size`, so that the headers' places start after the records: with 300 bytes of
    // records, the first header is at 300.
    m_size += records.write(m_directory);
}

void ZipDirectoryWriter::writeCentralHeaders(VXBytes signer, VXBytes certificates)
{
    if (isCoded())
        writeArchiveExtraData(signer, certificates);

    const ArchiveProgress progress(m_context, &m_writer);
    for (VXArchiveItem* item : ItemRange::tree(&m_writer, VX_ITEM_FILES_AND_FOLDERS | VX_ITEM_FLAG_HAS_ALT_STREAMS)) {
        auto* entry = vx_qi<ZipArchiveItem>(item);
        if (!entry)
            continue;

        // A plain directory has no record of its own for these, so its first header carries them.
        if (m_end.getItemCount() == 0 && !isCoded())
            carryingRecords(*entry, signer, certificates, [&] { writeCentralHeader(*entry); });
        else
            writeCentralHeader(*entry);
        // The entry is already counted here, so the steps run from 1. The listener can stop the
        // directory at each of them.
        vxCheckAbort(progress.step(entry, VX_PROGRESS_DIR_SAVE, nullptr, m_end.getItemCount(), m_entryCount));
    }
    flushHeaders();
}

/// The digest of the plain directory that `writeCentralHeaders` would write, found before any of it goes out. A
/// header does not hold its own place, so where it will stand does not count.
VXBuffer ZipDirectoryWriter::digestOfHeaders(VXBytes signer, VXBytes certificates, VXUINT16 hashAlg)
{
    const VXHashPtr hash = vxCreateHash(m_writer.getSession(), hashAlg);
    VXBuffer value;
    // An algorithm without a hash gives an empty digest. It differs from the kept one, which is
    // not empty, and so the kept signature is dropped.
    if (!hash)
        return value;
    bool first = true;
    // The range, the skipping and the records on the first entry must match `writeCentralHeaders`,
    // or an unchanged directory would give another digest.
    for (VXArchiveItem* item : ItemRange::tree(&m_writer, VX_ITEM_FILES_AND_FOLDERS | VX_ITEM_FLAG_HAS_ALT_STREAMS)) {
        auto* entry = vx_qi<ZipArchiveItem>(item);
        if (!entry)
            continue;
        const auto addHeader = [&] {
            VXBuffer header;
            // Called for `m_layout`, which the next line needs. The size that it returns is not
            // used.
            entry->getCentralHeaderSize(m_layout, m_output.headerFlags(), m_output.codePage());
            entry->writeCentralHeader(header, m_layout);
            hash->calculate(header.data(), header.size());
        };
        if (std::exchange(first, false))
            carryingRecords(*entry, signer, certificates, addHeader);
        else
            addHeader();
    }
    hash->getHashValue(value);
    return value;
}

void ZipDirectoryWriter::writeCentralHeader(ZipArchiveItem& entry)
{
    const VXUINT32 size = entry.getCentralHeaderSize(m_layout, m_output.headerFlags(), m_output.codePage());
    // With 65500 bytes collected, a header of 60 would make 65560, so the buffer is flushed first.
    // A header larger than the buffer is still taken, alone.
    if (m_headers.size() + size > kHeaderBufferSize)
        flushHeaders();
    if (isCoded())
        entry.setStreamPosition(m_size, 0, VX_ITEM_POSITION_DIRECTORY);
    else
        placeHeader(entry, size);

    entry.writeCentralHeader(m_headers, m_layout);
    m_size += size;
    m_end.setItemCount(m_end.getItemCount() + 1);
}

/// Finds the place of a header of a plain directory, in the next segment if this one is too full.
void ZipDirectoryWriter::placeHeader(ZipArchiveItem& entry, VXUINT32 size)
{
    VXStream& archive = m_output.stream();
    const auto* segments = m_output.isSegmented() ? vx_qi<VXMultiStream>(&archive) : nullptr;
    // With segments of 100000 bytes, the archive at 99900 and 50 bytes collected, a header of 50
    // reaches the limit and moves on. The collected headers are flushed first, as their places
    // were given in the old segment.
    if (segments && archive.tell() + m_headers.size() + size >= segments->getSegmentSize()) {
        flushHeaders();
        vxZipReserve(&archive, size);
    }

    // Headers still in the buffer come before this one: with the archive at 5000 and 300 bytes
    // collected, it stands at 5300.
    const VXUINT64 position = archive.tell() + m_headers.size();
    const VXUINT32 segment = archive.getSegment();
    entry.setStreamPosition(position, segment, VX_ITEM_POSITION_DIRECTORY);
    // The directory begins where its first header really went, which may be a later segment than
    // the one `write` noted.
    if (m_end.getItemCount() == 0) {
        m_end.setDirectoryOffset(position);
        m_end.setDirectorySegment(segment);
    }
    const bool sameSegment = std::exchange(m_lastSegment, segment) == segment;
    // Counts only the headers of the current segment, and starts again at 1 when the segment
    // changes.
    m_end.setSegmentItemCount(sameSegment ? m_end.getSegmentItemCount() + 1 : 1);
}

void ZipDirectoryWriter::flushHeaders()
{
    // `m_size` stays as it is, since it counted these headers when they were collected.
    vxWriteFully(m_directory, m_headers);
    m_headers.resize(0);
}
