// ZipExtractArchive: what protects the archive as a whole.

#include "engine/ArchiveProgress.h"
#include "zip/read/ZipExtractArchive.h"

// Answers questions about an archive's signatures, authenticity record, certificates and evidence
// records from the state that loading left in `m_signatures`, `m_authenticity` and
// `m_centralMethod`. For a wrapper, the getters that go through `innermost()` describe the archive
// at the end of the `m_inner` chain, while signature reports and evidence records take in the
// wrapper's own as well. What the checks find goes to the progress listeners through the two
// report methods.
VXUINT16 ZipExtractArchive::getAuthMethod() const
{
    const ZipExtractArchive& archive = innermost();
    return (archive.m_authenticity.containsVXAV() ? VX_AUTH_AUTHENTICITY : 0) |
           (archive.m_signatures->hasStatus(ZipDS::STATUS_SIGNED) ? VX_AUTH_SIGN_DIRECTORY : 0);
}

bool ZipExtractArchive::getVXAVInfo(VXString& first, VXString& second, VXString& third) const
{
    // The texts are sealed with the record, which is never verified; see ZipAV.
    first = second = third = VXString();
    return false;
}

// A signer is given only once the signature has verified; otherwise `*signer` is set to null, so
// no earlier value of the caller's stays behind.
bool ZipExtractArchive::getVXDSInfo(VXCertificate** signer) const
{
    const ZipDS& signatures = *innermost().m_signatures;
    const bool verified = signatures.hasStatus(ZipDS::STATUS_VERIFIED);
    if (signer)
        *signer = verified ? signatures.getCertificate().get() : nullptr;
    return verified;
}

void ZipExtractArchive::reportVXAVStatus(VXArchiveContext* context)
{
    // The record's mere presence is reported as a failure, since it is never verified.
    if (m_inner)
        m_inner->reportVXAVStatus(context);
    else if (m_authenticity.containsVXAV())
        ArchiveProgress(context, this).result(nullptr, VX_PROGRESS_AUTHENTICITY, nullptr, VX_E_ZIP_AV_SIGNATURE);
}

void ZipExtractArchive::reportVXDSStatus(VXArchiveContext* context)
{
    if (m_inner)
        m_inner->reportVXDSStatus(context);
    // No `else` here: a wrapper's own signature is reported too, after those inside it.
    if (context && m_signatures->hasStatus(ZipDS::STATUS_SIGNED))
        m_signatures->reportCentralDS(context, *this);
}

VXCertificateStorePtr ZipExtractArchive::getCertificateStore() const
{
    return innermost().m_signatures->getStore(ZIP_EXTRA_CERTIFICATES);
}

void ZipExtractArchive::addCertificate(VXCertificate* pCert)
{
    VX_RAISE_IF(!pCert, VX_E_INVALID_PARAMETER);
    innermost().m_signatures->addSignatureCert(*pCert);
}

VXCertificateStorePtr ZipExtractArchive::getRecipientList() const
{
    return innermost().m_signatures->getStore(ZIP_EXTRA_RECIPIENTS);
}

VXCryptoMethodPtr ZipExtractArchive::getCentralMethod() const
{
    return innermost().m_centralMethod;
}

VXPtr<VXCryptInfo> ZipExtractArchive::getCryptInfo() const
{
    return m_cryptInfo;
}

// The index is ignored, as there is at most one directory signature. The certificate is returned
// even when unverified, so callers must look at `status`.
VXCertificatePtr ZipExtractArchive::getSignature(VXUINT32, VXUINT16* hashAlg, VXUINT16* status) const
{
    const ZipDS& signatures = *innermost().m_signatures;
    if (hashAlg)
        *hashAlg = signatures.getAlgID();
    if (status) {
        *status = signatures.hasStatus(ZipDS::STATUS_VERIFIED) ? VX_DIRECTORY_SIGNATURE_VERIFIED
                                                               : VX_DIRECTORY_SIGNATURE_UNVERIFIED;
        if (signatures.hasStatus(ZipDS::STATUS_HASH_SUPPORTED))
            *status |= VX_DIRECTORY_SIGNATURE_HASH_SUPPORTED;
        if (signatures.hasStatus(ZipDS::STATUS_NOT_FIPS))
            *status |= VX_DIRECTORY_SIGNATURE_NOT_FIPS;
        // Unlike the bits above, this one is set when the status is missing.
        if (!signatures.hasStatus(ZipDS::STATUS_VERSION_SUPPORTED))
            *status |= VX_DIRECTORY_SIGNATURE_UNKNOWN_VERSION;
    }
    return signatures.getCertificate();
}

VXUINT32 ZipExtractArchive::getEvidenceRecordCount() const
{
    return (m_inner ? m_inner->getEvidenceRecordCount() : 0) + m_signatures->getEvidenceRecord().isValid();
}

// Inner records come first: with two inside and one of the wrapper's own, indexes 0 and 1 go to
// `m_inner`, 2 is the wrapper's, and 3 gives null.
VXPtr<VXZipEvidenceRecord> ZipExtractArchive::getEvidenceRecord(VXUINT32 index) const
{
    const VXUINT32 innerCount = m_inner ? m_inner->getEvidenceRecordCount() : 0;
    if (index < innerCount)
        return m_inner->getEvidenceRecord(index);
    return index == innerCount ? m_signatures->getEvidenceRecord() : nullptr;
}
