// ZipDS: signing and time-stamping the directory.

#include "engine/ArchiveProgress.h"
#include "net/MaskedUrl.h"
#include "zip/security/ZipDS.h"
#include "zip/security/ZipEvidenceRecord.h"

#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXHashStream.h>
#include <Arcavel/VXSession.h>

namespace {} // namespace

// Leaves m_signer empty unless signing was asked for and the options hold at least one signature.
// signCentralInit takes an empty m_signer to mean an unsigned directory.
void ZipDS::signInit(const VXArchiveOptions& options)
{
    if (!(options.getAuthMethod() & (VX_AUTH_SIGN_DIRECTORY | VX_AUTH_SIGN_ALL)) || options.getSignatureCount() == 0)
        return;
    // Where the options hold several signers, the one at index 0 signs the directory.
    const VXSignerInformation signer = chooseSigner(options, 0);
    m_signer = signer.certificate;
    m_method.algID = signer.hashAlg;
    m_method.certID = m_signer->getCertificateID();
}

void ZipDS::keepCentral(const ZipDS& source)
{
    // A signer that signInit has already chosen wins over the source's signature. Otherwise the
    // source must have been verified and must still have its digest and signer, since keptRecords
    // compares against that digest.
    if (m_signer || !source.hasStatus(STATUS_VERIFIED) || source.m_directoryDigest.isEmpty() || !source.m_signer)
        return;
    m_signer = source.m_signer;
    m_method = source.m_method;
    m_signatureRecord = source.m_signatureRecord;
    m_evidence = source.m_evidence;
    // Held apart from m_directoryDigest, which keptRecords fills from the directory being written
    // so that the two can be compared. A digest here is also the mark that the signature is a kept
    // one.
    m_keptDigest = source.m_directoryDigest;
    addSignatureCert(*m_signer);
}

VXBuffer ZipDS::keptSignerRecord() const
{
    return m_keptDigest.isEmpty() ? VXBuffer() : m_method.save();
}

void ZipDS::forgetKept()
{
    // Without a kept digest, m_signer and m_method may be signInit's choice and have to stay.
    if (m_keptDigest.isEmpty())
        return;
    m_signer.release();
    m_method = {};
    m_signatureRecord = {};
    m_evidence.release();
    m_keptDigest = {};
}

VXBuffer ZipDS::signCentralInit(VXArchiveContext* context, VXArchiveRootFolder& archive)
{
    if (!m_signer)
        return {};
    // A kept signature is written again as it stands, so no private key is needed and no trial is
    // made.
    if (!m_keptDigest.isEmpty()) {
        m_status |= STATUS_SIGNED | STATUS_VERSION_SUPPORTED | STATUS_HASH_SUPPORTED;
        return m_method.save();
    }
    try {
        // A trial, because a directory that names a signer and then lacks the signature looks tampered with.
        CAVMethod::sign(m_session, *m_signer, *m_signer->createHash(getAlgID()));
    } catch (const VXException&) {
        // When this returns instead of raising, STATUS_SIGNED is still unset, so the directory
        // names no signer and signCentral writes nothing.
        refuseSigner(context, archive);
        return {};
    }
    addSignatureCert(*m_signer);
    m_status |= STATUS_SIGNED | STATUS_VERSION_SUPPORTED | STATUS_HASH_SUPPORTED;
    return m_method.save();
}

/// Reports the failure that is being handled, or raises it again when nobody listens.
void ZipDS::refuseSigner(VXArchiveContext* context, VXArchiveRootFolder& archive)
{
    // Works only while an exception is being handled: both this status and the bare throw below
    // refer to that exception.
    const VXUINT32 status = vxCurrentExceptionStatus();
    if (!context || status == VX_E_ABORT)
        throw;
    // Taken before the signer is released, because the report below still has to name it.
    const VXString name = m_signer->text();
    m_signer.release();
    m_method = {};
    vxCheckAbort(ArchiveProgress(context, &archive).result(nullptr, VX_PROGRESS_SIGN_ARCHIVE, name, status));
}

VXUINT32 ZipDS::signCentral(VXArchiveContext* context, VXArchiveRootFolder& archive, VXHashStream& directory,
                            VXStream& output)
{
    // Set by signCentralInit, which therefore has to run first. The directory's signer record and
    // the signature after it stand or fall together.
    if (!hasStatus(STATUS_SIGNED))
        return 0;
    if (!m_keptDigest.isEmpty()) {
        const VXBuffer records = keptRecords(context, archive, directory);
        // Position and segment are read before the write, so they point at the first byte of the
        // records.
        m_offset = output.tell();
        m_segment = output.getSegment();
        vxWriteFully(&output, records);
        reportSigners(context, archive, nullptr, {{m_signer, getAlgID()}});
        return records.size();
    }
    const VXHashPtr digest = directory.getHash(getAlgID());
    digest->getHashValue(m_directoryDigest);
    CAVMethod method = CAVMethod::sign(m_session, *m_signer, *digest);
    vxCheckAbort(
        ArchiveProgress(context, &archive).result(nullptr, VX_PROGRESS_SIGN_ARCHIVE, m_signer->text(), VX_S_OK));

    const VXUINT16 authMethod = archive.getArchiveOptions()->getAuthMethod();
    // The signature is zeroed after signing, so the record keeps its full length. STATUS_VERIFIED
    // stays unset, as zeros verify nothing.
    if (authMethod & VX_AUTH_BLANK_SIGNATURE)
        method.signature.zeroMemory();
    else
        m_status |= STATUS_VERIFIED;
    const VXBuffer data = method.save();
    // Four bytes of signature, two of size, then the method: 300 bytes of data give a record of
    // 306. readRecord expects the same layout.
    ByteWriter(m_signatureRecord).u32le(ZIP_CENTRAL_SIGNATURE_SIG).u16le(data.size()).bytes(data);

    const auto* options = vx_qi<VXArchiveOptions2>(archive.getArchiveOptions());
    // A directory signed without VX_AUTH_SIGN_ALL gets no time-stamp, even when a URL is set.
    if ((authMethod & VX_AUTH_SIGN_ALL) && options && !vxView(options->getTimestampURL()).empty()) {
        try {
            m_evidence = stamped(context, archive, options->getTimestampURL());
        } catch (const VXException& failure) {
            // Only the time-stamp could have vouched for a signer out of its time: without it there is no signature.
            const bool outOfItsTime = m_signer->check() & (VX_CERT_STATUS_EXPIRED | VX_CERT_STATUS_NOT_YET_VALID);
            // In the remaining case the signature goes out without evidence. stamped has by then
            // told the listener of the failure.
            if (!context || failure.getStatus() == VX_E_ABORT || outOfItsTime)
                throw;
        }
    }

    const VXBuffer records = saveRecords(m_evidence);
    m_offset = output.tell();
    m_segment = output.getSegment();
    vxWriteFully(&output, records);
    reportSigners(context, archive, nullptr, {{m_signer, getAlgID()}});
    return records.size();
}

/// The records that followed the source's directory, for a directory written the same to the byte.
VXBuffer ZipDS::keptRecords(VXArchiveContext* context, VXArchiveRootFolder& archive, VXHashStream& directory)
{
    // Recomputed from what was really written, so a change of a single byte in the directory is
    // caught below.
    directory.getHash(getAlgID())->getHashValue(m_directoryDigest);
    // The directory already names the signer: one that is not what was signed must not go out as if it were.
    VX_RAISE_IF(m_directoryDigest != m_keptDigest, VX_E_ZIP_SIGNATURE);
    m_status |= STATUS_VERIFIED;
    vxCheckAbort(
        ArchiveProgress(context, &archive).result(nullptr, VX_PROGRESS_SIGN_ARCHIVE, m_signer->text(), VX_S_OK));
    return saveRecords(m_evidence);
}

void ZipDS::requireIntact() const
{
    // The signature is tested first. An evidence record that failed then raises its own status, so
    // the caller learns which of the two is at fault.
    VX_RAISE_IF(!hasStatus(STATUS_VERIFIED), VX_E_ZIP_SIGNATURE);
    VX_RAISE_IF(m_evidenceResult != VX_S_OK, m_evidenceResult);
}

VXBuffer ZipDS::renewTimestamp(VXArchiveContext* context, VXArchiveRootFolder& archive, VXCSTR url) const
{
    requireIntact();
    // The new record is only returned as bytes; m_evidence stays as it was.
    return saveRecords(stamped(context, archive, url));
}

/// The evidence record with one more time-stamp.
VXPtr<ZipEvidenceRecord> ZipDS::stamped(VXArchiveContext* context, VXArchiveRootFolder& archive, VXCSTR url) const
{
    const ArchiveProgress progress(context, &archive);
    // The listener is shown this name, and the URL may carry a password. The request itself uses
    // the full URL.
    const VXString authority = maskUrlPassword(url);
    vxCheckAbort(progress.begin(nullptr, VX_PROGRESS_TIMESTAMP_REQUEST, authority, 0));
    VXPtr<ZipEvidenceRecord> evidence;
    try {
        // Existing evidence is extended, so its earlier time-stamps go on counting. A first record
        // is made over the stamped digests with the directory's own hash algorithm.
        evidence = m_evidence ? m_evidence->renewed(m_session, url)
                              : ZipEvidenceRecord::create(m_session, url, getAlgID(), stampedDigests());
    } catch (const VXException&) {
        // The listener gets the general time-stamp status, while the caller gets the original
        // exception, unless the listener stops the work here.
        vxCheckAbort(progress.end(nullptr, VX_PROGRESS_TIMESTAMP_REQUEST, authority, VX_E_ZIP_TIMESTAMP));
        throw;
    }
    progress.end(nullptr, VX_PROGRESS_TIMESTAMP_REQUEST, authority, VX_S_OK);
    return evidence;
}

VXBuffer ZipDS::saveRecords(const ZipEvidenceRecord* evidence) const
{
    // The signature record comes first because verifyCentralDS looks for evidence only behind it.
    // The evidence size takes four bytes instead of two, so 5000 bytes of DER add 5008.
    VXBuffer records = m_signatureRecord;
    if (evidence) {
        const VXBuffer der = evidence->save();
        ByteWriter(records).u32le(ZIP_EVIDENCE_RECORD_SIG).u32le(der.size()).bytes(der);
    }
    return records;
}
