#pragma once

#include "certs/database/DatabaseSchema.h"
#include "certs/x509/X509CertOpenSSL.h"

#include <Arcavel/VXWeakPtr.h>

#include <map>
#include <mutex>

class SQLiteConnection;

/// One store's tables in the certificate database. Thread-safe.
///
/// Every operation opens the file anew and is one transaction, so no lock is kept and the changes of other objects and
/// processes show at once. A missing file or table is empty, and is created by the first change that needs it.
class UNIXDB {
public:
    UNIXDB(VXSession* session, VXUINT32 kind);

    const VXString& getFileName() const { return m_fileName; }

    /// An unchanged row gives the same object again, so that its key is decrypted once.
    VXCertificateList getCertificates();
    std::vector<VXCRLPtr> getCRLs() const;

    /// As `VXCertificateStore::add`.
    VXCertificatePtr add(VXCertificate& certificate, VXUINT32 mode, VXBOOL& added);
    VXBOOL remove(const VXCertificate& certificate);
    void rename(const VXCertificate& certificate, const VXString& name);
    /// False when it is there already.
    VXBOOL addCRL(const VXCRL& crl, const VXCertificate& issuer);
    VXBOOL removeCRL(const VXCRL& crl);

private:
    struct Row {
        VXINT64 id;
        VXBuffer keyHash;
        VXPtr<X509CertOpenSSL> certificate;
    };

    VXBOOL exists() const;
    SQLiteConnection beginReading() const;
    SQLiteConnection beginChange() const;

    std::vector<Row> readRows(SQLiteConnection& connection);
    VXBuffer readKey(SQLiteConnection& connection, VXBytes keyHash) const;
    VXPtr<X509CertOpenSSL> certificateOf(VXBytes der, VXBytes friendlyName, VXBytes encryptedKey);

    VXBOOL accepts(const VXCertificate& certificate) const;
    VXBuffer protectKey(VXCertificate& certificate) const;
    void insertRow(SQLiteConnection& connection, const VXCertificate& certificate, const VXBuffer& encryptedKey) const;
    void deleteRow(SQLiteConnection& connection, const Row& row) const;

    const VXWeakPtr<VXSession> m_session;
    const StoreTables& m_tables;
    const VXString m_fileName;

    std::mutex m_cacheLock;
    std::map<std::string, VXPtr<X509CertOpenSSL>> m_cache; ///< By the content of the row.
};
