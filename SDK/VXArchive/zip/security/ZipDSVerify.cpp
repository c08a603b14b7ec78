// ZipDS: reading and verifying signatures.

#include "engine/ArchiveProgress.h"
#include "zip/records/ZipCentralExtraData.h"
#include "zip/records/ZipRecordIO.h"
#include "zip/security/ZipDS.h"
#include "zip/security/ZipEvidenceRecord.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXHashStream.h>
#include <Arcavel/VXSession.h>

#include <algorithm>

namespace {

/// Why a digest cannot be used.
VXUINT32 refusalOf(VXUINT16 hashAlg)
{
    // FIPS mode is blamed only for a digest that is otherwise known and valid. An unknown
    // algorithm gives VX_E_ZIP_SIGNATURE_HASH in either mode.
    const bool isKnown = vxIsHashAlg(hashAlg) && vxIsAlgorithmValid(hashAlg, false);
    return isKnown && vxIsFIPS() ? VX_E_CRYPTO_NOT_FIPS : VX_E_ZIP_SIGNATURE_HASH;
}

/// Reads a record made of `signature`, a size and that many bytes, into `record`, and returns those bytes.
/// Nothing when the stream goes on with something else.
template <class Size>
std::optional<VXBytes> readRecord(VXStream& stream, VXUINT32 signature, VXBuffer& record)
{
    // The header is 6 bytes for the directory signature with its 16-bit size, and 8 for the
    // evidence record with its 32-bit size. On a mismatch these bytes have been consumed; the
    // stream is not set back.
    if (!vxZipReadInto(record, &stream, ZIP_SIG_SIZE + sizeof(Size)) || !ByteReader(record).startsWith(signature))
        return std::nullopt;
    const auto size = ByteReader(record.bytes().last(sizeof(Size))).integer<Size>(VX_LITTLE_ENDIAN);
    // Once the signature has matched, a short read is no longer "something else" but a damaged
    // record, hence an exception and not an empty result.
    VX_RAISE_IF(!vxZipReadInto(record, &stream, size), VX_E_ZIP_SIGNATURE_CORRUPT);
    // This is a view into `record`, so the caller's buffer must stay alive and unchanged while the
    // bytes are in use.
    return record.bytes().last(size);
}

} // namespace

void ZipDS::parseItem(ZipArchiveItem& item)
{
    if (item.findExtraField(ZIP_EXTRA_TIMESTAMP))
        m_status |= STATUS_WRAPPER;
    for (const VXUINT16 id : {ZIP_EXTRA_DIRECTORY_SIGNER, ZIP_EXTRA_CERTIFICATES}) {
        if (const auto data = item.findExtraField(id)) {
            parseRecord(id, *data);
            // Deleted only after parsing, since the data was found in this very field. From then
            // on the record lives in the ZipDS and not in the item.
            item.delExtraField(id);
        }
    }
}

void ZipDS::parseCentral(const ZipCentralExtraData& extraData)
{
    // The signer's record may come before the certificates, because the certificate is looked up
    // only later, in verifyCentralDS.
    for (const VXUINT16 id : {ZIP_EXTRA_DIRECTORY_SIGNER, ZIP_EXTRA_CERTIFICATES, ZIP_EXTRA_RECIPIENTS}) {
        if (const auto data = extraData.findExtraField(id))
            parseRecord(id, *data);
    }
}

void ZipDS::parseRecord(VXUINT16 id, VXBytes data)
{
    if (id == ZIP_EXTRA_DIRECTORY_SIGNER)
        return parseSigner(data);
    try {
        ByteReader record(data);
        // The first store loaded for an id stays; a later record for the same id is ignored, and
        // so is one of another version.
        if (record.u16le() != kStoreRecordVersion || getStore(id))
            return;
        ownStore(id).load(record.rest().data(), record.remaining(), 0);
    } catch (const VXException&) {
        // The signatures that need these certificates will fail for want of a signer.
    }
}

void ZipDS::parseSigner(VXBytes data)
{
    // The first signer record counts. A second one must not replace the method that the signature
    // will be checked against.
    if (hasStatus(STATUS_SIGNED))
        return;
    // The version is taken as supported until loading says otherwise.
    m_status |= STATUS_SIGNED | STATUS_VERSION_SUPPORTED;
    try {
        const auto method = CAVMethod::load(data);
        VX_RAISE_IF(!method, VX_E_ZIP_SIGNATURE_CORRUPT);
        m_method = *method;
    } catch (const VXException& failure) {
        // An unsupported version only loses its flag, and any other failure marks the record
        // corrupt. STATUS_HASH_SUPPORTED stays unset either way, but directoryResult tests version
        // and corruption first and so names the real cause.
        m_status = failure.getStatus() == VX_E_ZIP_SIGNATURE_VERSION ? m_status & ~STATUS_VERSION_SUPPORTED
                                                                     : m_status | STATUS_CORRUPT;
        return;
    }

    if (isUsableDigest(getAlgID()))
        m_status |= STATUS_HASH_SUPPORTED;
    else if (refusalOf(getAlgID()) == VX_E_CRYPTO_NOT_FIPS)
        m_status |= STATUS_NOT_FIPS;
}

void ZipDS::verifyCentralDS(VXArchiveRootFolder& archive, VXStream& stream, VXHash* hash, VXDate date)
{
    m_judgedAt = date;
    // Needs the certificates, so parseItem or parseCentral has to run before. Without a signer the
    // signature is still read, but cannot become verified.
    m_signer = m_method.findSigner(getStore(ZIP_EXTRA_CERTIFICATES));
    try {
        readSignature(stream, hash);
    } catch (const VXException& failure) {
        m_status |= failure.getStatus() == VX_E_CRYPTO_NOT_FIPS ? STATUS_NOT_FIPS : STATUS_CORRUPT;
    }
    // Evidence stands behind the signature record, so without that record there is none to look
    // for.
    if (m_signatureRecord.isEmpty())
        return;

    try {
        readEvidence(stream, archive);
    } catch (const VXException&) {
        // Evidence that cannot be read does not touch the signature's own status; the two results
        // are kept apart.
        m_evidenceResult = VX_E_ZIP_TIMESTAMP;
    }
    // Replaced only after the evidence has been judged at the caller's date. From here on
    // certificateStatus judges signers at the proved time, so a certificate that has expired since
    // can still count.
    if (const VXDate proved = getSignatureDate(); !proved.isEmpty())
        m_judgedAt = proved;
}

void ZipDS::readSignature(VXStream& stream, VXHash* hash)
{
    // Noted before reading moves the stream, but stored only once a signature record is found.
    const VXUINT64 offset = stream.tell();
    const VXUINT32 segment = stream.getSegment();
    VXBuffer record;
    const auto data = readRecord<VXUINT16>(stream, ZIP_CENTRAL_SIGNATURE_SIG, record);
    if (!data)
        return;
    m_offset = offset;
    m_segment = segment;
    // Kept with its header, because saveRecords writes it out again unchanged.
    m_signatureRecord = record;

    // Apart from the signature, the record must repeat byte for byte what the signed directory says.
    CAVMethod method = m_method;
    // A record that does not load gives an empty method here, and the comparison below then fails.
    // So does a record that names another hash algorithm than the directory does, whatever its
    // signature is worth.
    method.signature = CAVMethod::load(*data).value_or(CAVMethod()).signature;
    VX_RAISE_IF(!std::ranges::equal(method.save(), *data), VX_E_ZIP_SIGNATURE_CORRUPT);
    // Without a hash the record is kept, but m_directoryDigest stays empty and the signature
    // unverified. readEvidence then answers VX_E_ZIP_TIMESTAMP for any evidence it finds.
    if (!hash)
        return;
    // Stored even if the signature then fails, as the evidence is verified against this digest on
    // its own.
    hash->getHashValue(m_directoryDigest);
    if (m_signer && method.verify(m_session, *m_signer, *hash))
        m_status |= STATUS_VERIFIED;
}

void ZipDS::readEvidence(VXStream& stream, VXArchiveRootFolder& archive)
{
    VXBuffer record;
    const auto der = readRecord<VXUINT32>(stream, ZIP_EVIDENCE_RECORD_SIG, record);
    if (!der)
        return;
    m_evidence = ZipEvidenceRecord::load(m_session, *der);
    m_evidenceResult =
        m_directoryDigest.isEmpty() ? VX_E_ZIP_TIMESTAMP : m_evidence->verify(getAlgID(), stampedDigests(), m_judgedAt);
    // The time-stamp itself is good here, but some file is not covered. The separate status lets
    // reportCentralDS still report the evidence before this result.
    if (m_evidenceResult == VX_S_OK && !coversAllFiles(archive))
        m_evidenceResult = VX_E_ZIP_MISSING_SIGNATURES;
}

VXUINT32 ZipDS::directoryResult() const
{
    // The tests run from the most basic cause upwards, as one failure leaves later flags unset
    // too: a record of an unknown version also lacks STATUS_HASH_SUPPORTED, yet is reported as a
    // version problem.
    if (!hasStatus(STATUS_SIGNED))
        return VX_E_ZIP_SIGNATURE;
    if (!hasStatus(STATUS_VERSION_SUPPORTED))
        return VX_E_ZIP_SIGNATURE_VERSION;
    if (hasStatus(STATUS_CORRUPT))
        return VX_E_ZIP_SIGNATURE_CORRUPT;
    if (hasStatus(STATUS_NOT_FIPS))
        return VX_E_CRYPTO_NOT_FIPS;
    if (!hasStatus(STATUS_HASH_SUPPORTED))
        return VX_E_ZIP_SIGNATURE_HASH;
    // VX_E_FAIL covers a well-formed signer record whose signature is missing, does not match or
    // has no certificate to check it with.
    return hasStatus(STATUS_VERIFIED) ? VX_S_OK : VX_E_FAIL;
}

void ZipDS::reportCentralDS(VXArchiveContext* context, VXArchiveRootFolder& archive)
{
    const VXSignerInformation signature{m_signer, getAlgID(), directoryResult()};
    // A listener that stops here raises, so neither the list of signers nor the evidence is
    // reported after it.
    reportSignature(context, archive, nullptr, signature);
    reportSigners(context, archive, nullptr, {signature});

    const ArchiveProgress progress(context, &archive);
    if (m_evidence && m_evidenceResult != VX_E_ZIP_TIMESTAMP)
        m_evidence->report(progress);
    if (m_evidenceResult != VX_S_OK)
        progress.result(nullptr, VX_PROGRESS_EVIDENCE_RECORD, nullptr, m_evidenceResult);
}

void ZipDS::reportSignature(VXArchiveContext* context, VXArchiveRootFolder& archive, VXArchiveItem* item,
                            const VXSignerInformation& signature)
{
    // With nobody listening the certificate is not checked either, which saves a possible trip to
    // the network.
    if (!context)
        return;
    const ArchiveProgress progress(context, &archive);
    const VXString name = signature.certificate ? signature.certificate->text() : VXString();
    // A listener that refuses the signer answers by stopping, before the entry's target takes the data as its own.
    vxCheckAbort(progress.begin(item, VX_PROGRESS_SIGNATURE_CHECK, name, 0));
    vxCheckAbort(progress.result(item, VX_PROGRESS_SIGNATURE_VALIDITY, name, signature.state));
    // A state of VX_S_OK implies a certificate, since both the directory and the item checks need
    // one to succeed. For a failed signature the certificate's status is not asked for.
    if (signature.state == VX_S_OK)
        vxCheckAbort(progress.result(item, VX_PROGRESS_SIGNER_STATUS, name, certificateStatus(*signature.certificate)));
    // A failure has just been reported, and listeners would warn of it again.
    vxCheckAbort(progress.end(item, VX_PROGRESS_SIGNATURE_CHECK, name, VX_S_OK));
}

/// Checking a chain may take the network, and one signer has usually signed every entry.
VXUINT32 ZipDS::certificateStatus(VXCertificate& signer)
{
    const VXCertificateStorePtr issuers = getStore(ZIP_EXTRA_CERTIFICATES);
    // Held during the check itself, so that a second thread with the same signer waits for the
    // answer instead of starting the same check.
    const std::lock_guard lock(m_lock);
    if (!m_certificateStatus.contains(&signer))
        m_certificateStatus.emplace(&signer,
                                    vxCheckSigner(signer, m_judgedAt.isEmpty() ? nullptr : &m_judgedAt, issuers));
    return m_certificateStatus[&signer];
}

void ZipDS::prepareItemDS(const ZipArchiveItem& item, VXHashStream& hashes)
{
    // Has to run before the entry's data passes through the stream, because verifyItemSignature
    // later asks for these digests. Digests that are not usable are left out and refused there.
    for (const VXBytes record : item.signatureRecords()) {
        try {
            if (const auto method = CAVMethod::load(record); method && isUsableDigest(method->algID))
                hashes.createHash(method->algID);
        } catch (const VXException&) {
            // The data can be extracted all the same; the signature is reported afterwards.
        }
    }
}

VXSignerInformation ZipDS::verifyItemSignature(VXBytes record, VXHashStream& hashes) const
{
    // Filled step by step, so that a failed signature still carries the algorithm and the
    // certificate found so far, and the listener can name the signer.
    VXSignerInformation result;
    try {
        const auto method = CAVMethod::load(record);
        VX_RAISE_IF(!method, VX_E_ZIP_SIGNATURE_CORRUPT);
        result.hashAlg = method->algID;
        result.certificate = method->findSigner(getStore(ZIP_EXTRA_CERTIFICATES));
        // An unusable algorithm and a digest that was not computed both end as null, and refusalOf
        // then chooses the status.
        const VXHashPtr digest = isUsableDigest(method->algID) ? hashes.getHash(method->algID) : nullptr;
        VX_RAISE_IF(!digest, refusalOf(method->algID));
        VX_RAISE_IF(!result.certificate || !method->verify(m_session, *result.certificate, *digest),
                    VX_E_ZIP_SIGNATURE);
    } catch (const VXException& failure) {
        // An invalid parameter here comes from the content of the record and not from the caller,
        // so it is reported as corruption.
        result.state = failure.getStatus() == VX_E_INVALID_PARAMETER ? VX_E_ZIP_SIGNATURE_CORRUPT : failure.getStatus();
    }
    return result;
}

void ZipDS::verifyItemDS(VXArchiveContext* context, VXArchiveRootFolder& archive, ZipArchiveItem& item,
                         VXHashStream& hashes)
{
    std::vector<VXSignerInformation> signatures;
    std::vector<VXUINT32> verified;
    for (const VXBytes record : item.signatureRecords()) {
        // The index is the place in signatureRecords(), failures included: if the first and third
        // of three records are good, `verified` holds 0 and 2.
        if (signatures.emplace_back(verifyItemSignature(record, hashes)).state == VX_S_OK)
            verified.push_back(signatures.size() - 1);
    }
    if (signatures.empty())
        return;

    // Set before the listener is called, so the item already has its result if the listener stops
    // during the reports.
    item.setVerifiedSignatures(std::move(verified));
    for (const VXSignerInformation& signature : signatures)
        reportSignature(context, archive, &item, signature);
    reportSigners(context, archive, &item, std::move(signatures));
}

bool ZipDS::hasVerified(const ZipArchiveItem& item) const
{
    for (VXUINT32 index = 0; index < item.getSignatureCount(); ++index) {
        VXUINT16 hashAlg = 0;
        VXUINT16 status = 0;
        item.getSignature(nullptr, index, &hashAlg, &status);
        // A verified signature made with another digest than the directory's does not count, so an
        // item whose signatures all use other algorithms gives false.
        if (hashAlg == getAlgID() && (status & VX_ITEM_SIGNATURE_VERIFIED))
            return true;
    }
    return false;
}
