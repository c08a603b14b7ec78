// ZipArchiveItem: signers and recipients.

#include "zip/records/CAVMethod.h"
#include "zip/records/ZipArchiveItem.h"
#include "zip/records/ZipEncryptionRecords.h"
#include "zip/records/ZipExtraField.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXZipCreateArchive.h>

#include <algorithm>

namespace {

// Stores an entry's signatures as extra records in m_extraData, and reads back who signed it and
// for whom it is encrypted. signatureRecords collects the raw records, and CAVMethod turns them
// into an algorithm, a certificate id and a status. An index counts raw records, so one that does
// not decode still takes up a number. Signing and certificateIterator need an archive that is a
// VXZipExtractArchive, while getSignature can also look up the signer in the store of a
// VXZipCreateArchive.
VXCertificateStorePtr certificatesOf(VXArchiveRootFolder* archive)
{
    if (const auto* reader = vx_qi<VXZipExtractArchive>(archive))
        return reader->getCertificateStore();
    const auto* writer = vx_qi<VXZipCreateArchive>(archive);
    return writer ? writer->getCertificateStore(ZIP_EXTRA_CERTIFICATES) : nullptr;
}

ZipStrongRecord strongRecordOf(const ZipArchiveItem& item)
{
    try {
        return ZipStrongRecord::load(item.findExtraField(ZIP_EXTRA_STRONG_ENCRYPTION).value_or(VXBytes()));
    } catch (const VXException&) {
        return {};
    }
}

} // namespace

// The views point into m_extraData, so they hold only until that buffer next changes.
std::vector<VXBytes> ZipArchiveItem::signatureRecords() const
{
    std::vector<VXBytes> records;
    for (const ZipExtraRecord& record : ZipExtraRecords(m_extraData)) {
        if (record.id == ZIP_EXTRA_ITEM_SIGNATURE)
            records.push_back(record.data);
    }
    return records;
}

// Valid means here that the record decodes. Records that do not are left out, so a position in
// this list can differ from the index that getSignature takes.
std::vector<CAVMethod> ZipArchiveItem::validSignatures() const
{
    std::vector<CAVMethod> methods;
    for (const VXBytes record : signatureRecords()) {
        if (auto method = CAVMethod::load(record))
            methods.push_back(std::move(*method));
    }
    return methods;
}

VXUINT32 ZipArchiveItem::addSignature(VXCertificate* pCert, VXUINT16 hashAlg, const VXBYTE* pHash, VXUINT32 cbHash)
{
    VX_RAISE_IF(!pCert || !pHash || !cbHash, VX_E_INVALID_PARAMETER);
    // Taken before the record is added, the count is also the new signature's index: with 2 there,
    // the new one gets index 2 and the call returns 3. A repeat by the same certificate and
    // algorithm returns 2.
    const VXUINT32 count = getSignatureCount();
    if (isSignedBy(pCert, hashAlg))
        return count;

    const VXHashPtr pHashObj = pCert->createHash(hashAlg);
    VX_RAISE_IF(!pHashObj, VX_E_CRYPTO_ERROR);
    pHashObj->setHashValue(pHash, cbHash);
    auto* pArchive = vx_qi<VXZipExtractArchive>(getArchive());
    VX_RAISE_IF(!pArchive, VX_E_NOT_INITIALIZED);
    pArchive->addCertificate(pCert);

    CAVMethod method = CAVMethod::sign(getArchive()->getSession(), *pCert, *pHashObj);
    // Set before save, so that the mark goes into the record. getSignature passes it on only for a
    // renamed entry, and the central header is written with the status byte as 0.
    method.status = VX_SIGNATURE_PENDING;
    appendExtraField(ZIP_EXTRA_ITEM_SIGNATURE, method.save());
    markSignaturesChanged();
    seldom().verifiedSignatures = {count};
    return count + 1;
}

VXPtr<VXCertificate> ZipArchiveItem::getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const
{
    return getSignature(certificatesOf(getArchive()), index, hashAlg, status);
}

VXPtr<VXCertificate> ZipArchiveItem::getSignature(VXCertificateStore* store, VXUINT32 index, VXUINT16* hashAlg,
                                                  VXUINT16* status) const
{
    const std::vector<VXBytes> records = signatureRecords();
    // An index past the end and a record that does not decode both give null, with hashAlg and
    // status left untouched.
    const auto method = index < records.size() ? CAVMethod::load(records[index]) : std::nullopt;
    if (!method)
        return nullptr;
    if (hashAlg)
        *hashAlg = method->algID;
    if (status) {
        *status = hasFlag(VX_ITEM_FLAG_RENAMED) ? method->status & VX_SIGNATURE_PENDING : 0;
        if (m_seldom && std::ranges::count(m_seldom->verifiedSignatures, index) > 0)
            *status |= VX_ITEM_SIGNATURE_VERIFIED;
        if (vxIsAlgorithmValid(method->algID))
            *status |= VX_ITEM_SIGNATURE_HASH_AVAILABLE;
    }
    return method->findSigner(store);
}

void ZipArchiveItem::removeSignature(VXUINT32 index)
{
    const std::vector<VXBytes> records = signatureRecords();
    if (index >= records.size())
        return;
    // Records are told apart by address and not by content, so a second record with the same bytes
    // stays.
    m_extraData = vxCopyExtraField(
        m_extraData, [&](const ZipExtraRecord& record) { return record.data.data() != records[index].data(); });
    markSignaturesChanged();
}

void ZipArchiveItem::clearSignatureList()
{
    delExtraField(ZIP_EXTRA_ITEM_SIGNATURE);
    markSignaturesChanged();
}

void ZipArchiveItem::markSignaturesChanged()
{
    resetFlags();
    markExtraChanged(ZIP_EXTRA_ITEM_SIGNATURE);
}

bool ZipArchiveItem::isSignedBy(VXCertificate* certificate, VXUINT16 hashAlg) const
{
    // A null certificate matches any signer that used this algorithm.
    return std::ranges::any_of(validSignatures(), [&](const CAVMethod& method) {
        return method.algID == hashAlg && (!certificate || method.certID == certificate->getCertificateID());
    });
}

VXCertificateIteratorPtr ZipArchiveItem::certificateIterator() const
{
    const auto* pArchive = vx_qi<VXZipExtractArchive>(getArchive());
    VX_RAISE_IF(!pArchive, VX_E_NOT_INITIALIZED);
    const VXCertificateStorePtr store = pArchive->getCertificateStore();
    const std::vector<CAVMethod> methods = store ? validSignatures() : std::vector<CAVMethod>();
    if (methods.empty())
        return nullptr;

    // Signers that the store lacks are skipped, so the iterator can be empty though signatures
    // exist. Null means no store, or no signature that decodes.
    VXCertificateList signers;
    for (const CAVMethod& method : methods) {
        if (VXCertificatePtr signer = method.findSigner(store))
            signers.push_back(std::move(signer));
    }
    return ObjectIterator<VXCertificatePtr>::create(std::move(signers));
}

VXUINT32 ZipArchiveItem::getRecipientHashData(VXUINT16* hashAlg, VXUINT16* hashSize, VXBuffer& hashes) const
{
    hashes.release();
    // These defaults serve the AES branch, which takes just a key hash from each recipient; the
    // strong record names its own algorithm and size.
    VXUINT16 algorithm = VX_HASH_ALG_SHA1;
    VXUINT16 size = ZIP_RECIPIENT_HASH_SIZE;
    if (isStrongEncrypted()) {
        const ZipStrongRecord record = strongRecordOf(*this);
        algorithm = record.hashAlg;
        size = record.hashSize;
        hashes.appendData(record.recipientHashes);
    } else if (isWinZipAES()) {
        for (const auto& recipient : ZipAesRecipients::find(m_extraData).recipients)
            hashes.appendData(recipient.keyHash);
    }

    const bool found = !hashes.isEmpty();
    if (hashAlg)
        *hashAlg = found ? algorithm : 0;
    if (hashSize)
        *hashSize = found ? size : 0;
    // The hashes lie end to end, so the count comes from the length: 60 bytes at a size of 20 are
    // 3 recipients.
    return found ? hashes.size() / size : 0;
}
