/*
 * Sends changes on to the database behind the store, so that they are written and not just held in
 * memory. Removing and renaming act on both, because append() may have put certificates and CRLs
 * into memory.
 */
#include "certs/stores/CertStoreUNIXDB.h"

#include "certs/database/UNIXDB.h"

VXCSTR CertStoreUNIXDB::getFileName() const
{
    return m_database->getFileName();
}

VXCertificatePtr CertStoreUNIXDB::add(VXCertificate* certificate, VXUINT32 mode, VXUINT32* added)
{
    VX_RAISE_IF(!certificate, VX_E_INVALID_PARAMETER);
    VXBOOL written = false;
    VXCertificatePtr stored = m_database->add(*certificate, mode, written);
    if (added)
        *added = written;
    return stored;
}

VXUINT32 CertStoreUNIXDB::load(const void*, VXUINT32, VXUINT32)
{
    vxRaise(VX_E_INVALID_SEQUENCE);
}

void CertStoreUNIXDB::setFriendlyName(VXCertificate* certificate, VXCSTR name)
{
    // Goes first, since it raises on null before the certificate is dereferenced.
    CertStoreCollection::setFriendlyName(certificate, name);
    m_database->rename(*certificate, name);
}

VXBOOL CertStoreUNIXDB::remove(const VXCertificate* certificate)
{
    // Done apart from the return, where || could skip one of the two removals.
    const bool wasAppended = CertStoreCollection::remove(certificate);
    return m_database->remove(*certificate) || wasAppended;
}

VXCRLPtr CertStoreUNIXDB::addCRL(VXCRL* crl, VXUINT32* added)
{
    const VXCertificatePtr issuer = getIssuerCRL(crl);
    const bool written = issuer && m_database->addCRL(*crl, *issuer);
    if (added)
        *added = written;
    // Null means that the store has no certificate of the issuer; whether anything was written,
    // only `added` tells.
    return issuer ? crl : nullptr;
}

VXBOOL CertStoreUNIXDB::removeCRL(const VXCRL* crl)
{
    const bool wasAppended = CertStoreCollection::removeCRL(crl);
    return m_database->removeCRL(*crl) || wasAppended;
}
