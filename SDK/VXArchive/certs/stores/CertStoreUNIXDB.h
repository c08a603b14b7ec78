#pragma once

#include "certs/stores/CertStoreCollection.h"

/// A store whose changes are written to the certificate database. Only what is appended stays in memory.
class CertStoreUNIXDB final : public VXInterface<CertStoreUNIXDB, VX_IID_CERT_STORE_UNIXDB, CertStoreCollection> {
public:
    CertStoreUNIXDB(VXSession* session, std::shared_ptr<UNIXDB> database)
        : VXInterface(session, database), m_database(std::move(database))
    {}

    VXCSTR getFileName() const;

    VXCertificatePtr add(VXCertificate* certificate, VXUINT32 mode, VXUINT32* added) override;
    /// Raises VX_E_INVALID_SEQUENCE: a database is not replaced wholesale.
    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override;
    void setFriendlyName(VXCertificate* certificate, VXCSTR name) override;
    VXBOOL remove(const VXCertificate* certificate) override;
    VXCRLPtr addCRL(VXCRL* crl, VXUINT32* added) override;
    VXBOOL removeCRL(const VXCRL* crl) override;

private:
    const std::shared_ptr<UNIXDB> m_database;
};
