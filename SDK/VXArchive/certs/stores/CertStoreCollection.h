/*
 * Declares a certificate store that joins its own content with that of databases. Reading,
 * appending and saving are final and work alike for all derived stores, while the methods that
 * change or load single items can be overridden by a store that writes to a database.
 */
#pragma once

#include "certs/stores/CertificateSet.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXWeakPtr.h>

#include <memory>
#include <mutex>

class UNIXDB;
struct CertificateBundle;

/// A store in memory, through which databases can show. Their certificates come first, and are never changed from here.
class CertStoreCollection : public VXInterface<CertStoreCollection, VX_IID_CERT_STORE_COLLECTION, VXCertificateStore,
                                               VXCertificateStoreUpdate> {
public:
    static VXCertificateStorePtr create(VXSession* session, const CertificateBundle& content);
    // Without a database, the store starts out empty and in memory only.
    explicit CertStoreCollection(VXSession* session, std::shared_ptr<UNIXDB> database = {});

    VXCertificateList getCertificates(VXUINT32 flags) const final;
    // `mode` has no effect here, only in overrides. `added` may be null.
    VXCertificatePtr add(VXCertificate* certificate, VXUINT32 mode, VXUINT32* added) override;
    void append(const VXCertificateStore* other) final;

    VXUINT32 sizeMax(VXUINT32 flags) const final;
    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override;
    VXUINT32 save(void* data, VXUINT32 size, VXUINT32 flags) const final;

    void setFriendlyName(VXCertificate* certificate, VXCSTR name) override;
    VXBOOL remove(const VXCertificate* certificate) override;
    VXCRLPtr addCRL(VXCRL* crl, VXUINT32* added) override;
    VXBOOL removeCRL(const VXCRL* crl) override;
    VXCRLIteratorPtr getCRL(const VXCertificate* issuer) const final;
    VXCertificatePtr getIssuerCRL(const VXCRL* crl) const final;

private:
    // Kept in one struct so that a single copy under the lock is consistent.
    struct Content {
        std::vector<std::shared_ptr<UNIXDB>> databases;
        CertificateSet certificates;
        std::vector<VXCRLPtr> crls;
    };

    Content snapshot() const;
    std::vector<VXCRLPtr> allCRLs() const;
    VXBuffer encode() const;
    void addAll(const VXCertificateList& certificates, const std::vector<VXCRLPtr>& crls);

    const VXWeakPtr<VXSession> m_session;
    // Guards m_content; mutable, because const readers lock it too.
    mutable std::mutex m_lock;
    Content m_content;
};
