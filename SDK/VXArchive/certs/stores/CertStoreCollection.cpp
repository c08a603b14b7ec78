/*
 * Holds certificates and CRLs in memory and shows those of attached databases along with them.
 * Readers copy the content under the lock and work on the copy, so the databases are read and
 * bundles encoded without holding it. Writers change the content under the lock, which is not
 * recursive: a method that holds it must not call another that takes it. Loading and saving use a
 * PKCS #7 bundle.
 */
#include "certs/stores/CertStoreCollection.h"

#include "certs/database/UNIXDB.h"
#include "certs/stores/CertificateFilter.h"
#include "certs/x509/CertificateBundle.h"
#include "certs/x509/X509CRLOpenSSL.h"
#include "certs/x509/X509CertOpenSSL.h"

#include <Arcavel/VXSession.h>

#include <algorithm>

namespace {

bool hasIssued(const VXCertificate* issuer, const VXCRL* crl)
{
    X509* x509 = X509CertOpenSSL::handleOf(issuer);
    // An issuer without an X509 handle has issued no CRL.
    return x509 && vxHasIssued(x509, X509CRLOpenSSL::handleOf(crl));
}

// The predicate keeps the bare handle, so it may be used only while `crl` lives. X509_CRL_match
// compares as memcmp does: 0 means equal.
auto isSameAs(const VXCRL* crl)
{
    return [handle = X509CRLOpenSSL::handleOf(crl)](const VXCRL* other) {
        return X509_CRL_match(handle, X509CRLOpenSSL::handleOf(other)) == 0;
    };
}

} // namespace

VXCertificateStorePtr CertStoreCollection::create(VXSession* session, const CertificateBundle& content)
{
    const auto store = vxMake<CertStoreCollection>(session);
    store->addAll(content.certificates, content.crls);
    return store;
}

CertStoreCollection::CertStoreCollection(VXSession* session, std::shared_ptr<UNIXDB> database) : m_session(session)
{
    // A null database is left out here, so the loops over the databases need no check.
    if (database)
        m_content.databases.push_back(std::move(database));
}

CertStoreCollection::Content CertStoreCollection::snapshot() const
{
    const std::scoped_lock guard(m_lock);
    // The copy shares the databases and keeps them alive while a reader uses them.
    return m_content;
}

VXCertificateList CertStoreCollection::getCertificates(VXUINT32 flags) const
{
    const Content content = snapshot();
    // Merged in a set, so that a certificate which a database and the memory both hold is listed
    // once.
    CertificateSet all;
    for (const std::shared_ptr<UNIXDB>& database : content.databases) {
        for (const VXCertificatePtr& certificate : database->getCertificates())
            all.insert(certificate);
    }
    for (const VXCertificatePtr& certificate : content.certificates.list())
        all.insert(certificate);

    VXCertificateList passed;
    std::ranges::copy_if(all.list(), std::back_inserter(passed),
                         [flags](const VXCertificate* each) { return vxPassesFlags(*each, flags); });
    return passed;
}

VXCertificatePtr CertStoreCollection::add(VXCertificate* certificate, VXUINT32, VXUINT32* added)
{
    // Namesakes with one serial number are all kept: dropping a recipient would lock that person out.
    VX_RAISE_IF(!certificate, VX_E_INVALID_PARAMETER);
    const std::scoped_lock guard(m_lock);
    const bool inserted = m_content.certificates.insert(certificate);
    if (added)
        *added = inserted;
    // For a duplicate this is the object already held, not the one passed in.
    return m_content.certificates.find(certificate);
}

// The calls are qualified to bypass the overrides of derived classes: what is appended to a store
// with a database stays in memory and is not written to it. The lock is taken anew for each item,
// so the caller must not hold it.
void CertStoreCollection::addAll(const VXCertificateList& certificates, const std::vector<VXCRLPtr>& crls)
{
    for (const VXCertificatePtr& certificate : certificates)
        CertStoreCollection::add(certificate, VX_STORE_ADD_ALWAYS, nullptr);
    for (const VXCRLPtr& crl : crls)
        CertStoreCollection::addCRL(crl, nullptr);
}

void CertStoreCollection::append(const VXCertificateStore* other)
{
    if (!other)
        return;
    const auto* collection = vx_qi<CertStoreCollection>(other);
    // The other store's lock is released before this one's is taken, so a store can be appended to
    // itself, and two stores to each other, without a deadlock. Only a collection hands over
    // databases and CRLs; any other store gives just its certificates.
    const Content content = collection ? collection->snapshot() : Content();
    addAll(collection ? content.certificates.list() : other->getCertificates(), content.crls);

    const std::scoped_lock guard(m_lock);
    for (const std::shared_ptr<UNIXDB>& database : content.databases) {
        if (std::ranges::count(m_content.databases, database) == 0)
            m_content.databases.push_back(database);
    }
}

VXBuffer CertStoreCollection::encode() const
{
    // PKCS #7 has no place for OpenPGP keys, so only X.509 certificates go in, those of the
    // databases included.
    return CertificateBundle{getCertificates(VX_CERTS_X509), allCRLs()}.encodePKCS7();
}

VXUINT32 CertStoreCollection::sizeMax(VXUINT32) const
{
    return encode().size();
}

VXUINT32 CertStoreCollection::save(void* data, VXUINT32 size, VXUINT32) const
{
    const VXBuffer bundle = encode();
    // The bundle is encoded afresh here, so a size from sizeMax() holds only while the content
    // stays the same.
    VX_RAISE_IF(!data || size < bundle.size(), VX_E_INVALID_PARAMETER);
    std::ranges::copy(bundle, static_cast<LPBYTE>(data));
    return bundle.size();
}

VXUINT32 CertStoreCollection::load(const void* data, VXUINT32 size, VXUINT32)
{
    VX_RAISE_IF(!data || size == 0, VX_E_INVALID_PARAMETER);
    const std::optional<CertificateBundle> bundle =
        CertificateBundle::decodePKCS7(m_session.get(), vxBytes(data, size));
    VX_RAISE_IF(!bundle, VX_E_CERT_OPEN_STORE, "not a PKCS #7 bundle");
    {
        const std::scoped_lock guard(m_lock);
        // Reached only once the bundle has been decoded, so bad data leaves the store as it was.
        // This detaches the databases as well.
        m_content = {};
    }
    addAll(bundle->certificates, bundle->crls);
    return size;
}

void CertStoreCollection::setFriendlyName(VXCertificate* certificate, VXCSTR name)
{
    VX_RAISE_IF(!certificate, VX_E_INVALID_PARAMETER);
    const VXCertificatePtr held = snapshot().certificates.find(certificate);
    // The caller's object may be a different one from the equal one held here, so both get the
    // name.
    for (VXCertificate* each : {certificate, held.get()}) {
        if (auto* x509 = vx_qi<X509CertOpenSSL>(each))
            x509->setFriendlyName(name);
    }
}

VXBOOL CertStoreCollection::remove(const VXCertificate* certificate)
{
    VX_RAISE_IF(!certificate, VX_E_INVALID_PARAMETER);
    const std::scoped_lock guard(m_lock);
    // Affects the memory only; a certificate that a database also holds is still listed.
    return m_content.certificates.erase(certificate);
}

VXCRLPtr CertStoreCollection::addCRL(VXCRL* crl, VXUINT32* added)
{
    const std::scoped_lock guard(m_lock);
    const auto held = std::ranges::find_if(m_content.crls, isSameAs(crl));
    // Set before emplace_back, which may reallocate the vector and invalidate `held`.
    if (added)
        *added = held == m_content.crls.end();
    return held == m_content.crls.end() ? m_content.crls.emplace_back(crl) : *held;
}

VXBOOL CertStoreCollection::removeCRL(const VXCRL* crl)
{
    const std::scoped_lock guard(m_lock);
    return std::erase_if(m_content.crls, isSameAs(crl)) > 0;
}

std::vector<VXCRLPtr> CertStoreCollection::allCRLs() const
{
    // CRLs are joined without a set, so one that is in a database and in memory appears twice.
    const Content content = snapshot();
    std::vector<VXCRLPtr> crls;
    for (const std::shared_ptr<UNIXDB>& database : content.databases)
        std::ranges::move(database->getCRLs(), std::back_inserter(crls));
    std::ranges::copy(content.crls, std::back_inserter(crls));
    return crls;
}

VXCRLIteratorPtr CertStoreCollection::getCRL(const VXCertificate* issuer) const
{
    std::vector<VXCRLPtr> crls = allCRLs();
    if (issuer)
        std::erase_if(crls, [issuer](const VXCRL* crl) { return !hasIssued(issuer, crl); });
    // The iterator gets a list of its own, which later changes to the store do not touch.
    return ObjectIterator<VXCRLPtr>::create(std::move(crls));
}

// Returns a certificate, despite the name: the first that has issued `crl`, or null if none has.
VXCertificatePtr CertStoreCollection::getIssuerCRL(const VXCRL* crl) const
{
    for (const VXCertificatePtr& certificate : getCertificates(VX_CERTS_X509)) {
        if (hasIssued(certificate, crl))
            return certificate;
    }
    return nullptr;
}
