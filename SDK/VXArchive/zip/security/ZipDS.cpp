// ZipDS: its certificates, and what reading and writing share.

#include "zip/security/ZipDS.h"

#include "engine/ItemRange.h"
#include "zip/security/ZipEvidenceRecord.h"

#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXKeyPair.h>
#include <Arcavel/VXSession.h>

ZipDS::ZipDS(VXSession* session) : m_session(session) {}

ZipDS::~ZipDS() = default;

bool ZipDS::isUsableDigest(VXUINT16 hashAlg)
{
    // A signature needs a digest without a key, so the HMAC variants are ruled out.
    return vxIsHashAlg(hashAlg) && !(hashAlg & VX_ALG_HMAC) && vxIsAlgorithmValid(hashAlg);
}

VXSignerInformation ZipDS::chooseSigner(const VXSignatureList& signers, VXUINT32 index)
{
    VXUINT16 hashAlg = VX_HASH_ALG_NONE;
    const VXCertificatePtr signer = signers.getSignature(index, &hashAlg, nullptr);
    // A list that names no algorithm starts from SHA-1, which `adjustAlgorithm` then fits to the
    // signer's key.
    if (hashAlg == VX_HASH_ALG_NONE)
        hashAlg = VX_HASH_ALG_SHA1;
    return {signer, VXKeyPair::adjustAlgorithm(&signer->getKeyPair(), hashAlg)};
}

void ZipDS::reportSigners(VXArchiveContext* context, VXArchiveRootFolder& archive, VXArchiveItem* item,
                          std::vector<VXSignerInformation> signers)
{
    if (context && !signers.empty())
        vxSetSecurityInformation(context, &archive, item, nullptr,
                                 vxCreateAuthenticationInformation(std::move(signers)), false, false);
}

VXPtr<VXZipEvidenceRecord> ZipDS::getEvidenceRecord() const
{
    return m_evidence;
}

VXDate ZipDS::getSignatureDate() const
{
    // Time-stamps that failed their check prove no date, though `getEvidenceRecord` still returns
    // them.
    return m_evidence && m_evidenceResult == VX_S_OK ? m_evidence->getProvedDate() : VXDate();
}

VXCertificateStorePtr ZipDS::getStore(VXUINT16 id) const
{
    const std::lock_guard lock(m_lock);
    const auto found = m_stores.find(id);
    return found == m_stores.end() ? nullptr : found->second;
}

void ZipDS::setStore(VXUINT16 id, VXCertificateStore* store)
{
    const std::lock_guard lock(m_lock);
    m_stores[id] = store;
}

// Look-up and creation happen under one lock, so that two threads which add the first signers get
// the same store. The lock is not recursive: do not call this while holding it.
VXCertificateStore& ZipDS::ownStore(VXUINT16 id)
{
    const std::lock_guard lock(m_lock);
    VXCertificateStorePtr& store = m_stores[id];
    if (!store)
        store = vxCreateCertificateStore(m_session, VX_STORE_MEMORY);
    return *store;
}

void ZipDS::addStore(VXUINT16 id, const VXCertificateStore* store)
{
    if (store)
        ownStore(id).append(store);
}

VXBuffer ZipDS::saveStoreRecord(VXUINT16 id) const
{
    VXBuffer record;
    // A store without X.509 certificates counts as none. Otherwise the record is the version in
    // two bytes, 01 00, followed by the saved store.
    if (const VXCertificateStorePtr store = getStore(id); store && !store->getCertificates(VX_CERTS_X509).empty())
        ByteWriter(record).u16le(kStoreRecordVersion).bytes(store->saveToBuffer());
    return record;
}

// Climbs from the signer to its issuers. Of two signers with the same issuer, the second adds only
// itself; a signer that is already there adds nothing.
void ZipDS::addSignatureCert(VXCertificate& certificate)
{
    VXCertificateStore& store = ownStore(ZIP_EXTRA_CERTIFICATES);
    // Stopping at what is already there also ends a chain whose issuers form a circle.
    for (VXCertificatePtr link = &certificate; link && !vxFindCertificate(&store, link); link = link->getIssuer())
        store.add(link);
}

// An entry of another type, or an exception on the way, counts as not covered, so that doubt leads
// to false. An archive without files gives true.
bool ZipDS::coversAllFiles(VXArchiveRootFolder& archive) const
try {
    for (VXArchiveItem* item : ItemRange::tree(&archive, VX_ITEM_FLAG_NON_FOLDER)) {
        const auto* entry = vx_qi<ZipArchiveItem>(item);
        if (!entry || !entry->isSignedBy(nullptr, getAlgID()))
            return false;
    }
    return true;
} catch (const VXException&) {
    return false;
}

/// A time-stamp covers the directory and the signature over it.
std::vector<VXBuffer> ZipDS::stampedDigests() const
{
    // The signature record is hashed at each call, with the algorithm of the directory's
    // signature, so the method, the record and the directory's digest must be set before.
    return {m_directoryDigest, ZipEvidenceRecord::digestOf(getAlgID(), m_signatureRecord)};
}
