/*
 * Resolves a name to certificates by walking the enabled records in the order of the configuration
 * and stopping at the first that yields an acceptable one. Local stores are set up anew for each
 * search, while directory connections stay in `m_connections` together with their status, failures
 * included. `isValidCert` filters the public results, and `best` ranks the namesakes of a local
 * store. `initialize` has to come before the searches, which use its session and callbacks.
 */
#include "BREVIKC/certs/CertStoreMgr.h"

#include <Arcavel/VXDate.h>

#include <algorithm>
#include <tuple>

namespace {

bool acceptsType(VXUINT32 flags, VXUINT32 type)
{
    // Only the type bits count here: FIND_ENCRYPTION with FIND_X509 is 0x5, which leaves 0x4, so
    // an OpenPGP key is refused.
    const VXUINT32 types = flags & (CertStoreMgr::FIND_X509 | CertStoreMgr::FIND_OPENPGP);
    return types == 0 || (types & (type == VX_CERT_TYPE_X509 ? CertStoreMgr::FIND_X509 : CertStoreMgr::FIND_OPENPGP));
}

VXDirectoryAddress addressOf(const VXLdapConnectData& record)
{
    VXDirectoryAddress address{.server = record.getServer(),
                               .port = record.getPort(),
                               .base = record.getBase(),
                               .timeout = record.getTimeout(),
                               .flags = record.getConnectFlags()};
    record.getLogin(address.user, address.password);
    return address;
}

} // namespace

void CertStoreMgr::initialize(VXSession* session, VXCertConfigData* config, StatusCallback onStatus,
                              UntrustedCallback onUntrusted)
{
    m_session = session;
    m_config = config;
    m_onStatus = std::move(onStatus);
    m_onUntrusted = std::move(onUntrusted);
}

VXUINT32 CertStoreMgr::findPublicCert(VXCSTR name, VXCertificateList& certificates, VXUINT32 flags,
                                      VXUINT32 strictRules)
{
    // Clears what an earlier call left, also for an empty name or a configuration with no enabled
    // store.
    certificates.clear();
    if (VXString::length(name) == 0)
        return 0;
    for (const VXCertStoreDataPtr& record : enabledRecords()) {
        auto* directory = vx_qi<VXLdapConnectData>(record);
        certificates =
            directory ? searchDirectory(*directory, name, flags) : searchLocal(record, name, VX_SEARCH_EVERYWHERE);
        std::erase_if(certificates, [flags](const VXCertificate* each) { return !isValidCert(flags, each); });
        if (certificates.empty())
            continue;
        if (!directory)
            certificates = {best(name, certificates, flags, strictRules)};
        else
            reportUntrusted(certificates);
        break;
    }
    return static_cast<VXUINT32>(certificates.size());
}

VXCertificatePtr CertStoreMgr::findPrivateCert(VXCSTR name, VXUINT32 flags)
{
    if (VXString::length(name) == 0)
        return nullptr;
    for (const VXCertStoreDataPtr& record : enabledRecords()) {
        // Passing over directories means that looking for a private key never connects to a
        // server.
        if (vx_qi<VXLdapConnectData>(record))
            continue;
        VXCertificateList candidates = searchLocal(record, name, VX_SEARCH_MY);
        // `searchLocal` applies VX_SEARCH_MY only to the session's stores, so a configured store
        // can return certificates without a private key.
        std::erase_if(candidates, [](const VXCertificate* each) { return !each->hasPrivateKey(); });
        // The flags only rank here: a certificate of another type is still returned if the store
        // has nothing that suits better.
        if (!candidates.empty())
            return best(name, candidates, flags, 0);
    }
    return nullptr;
}

VXBOOL CertStoreMgr::isValidCert(VXUINT32 flags, const VXCertificate* certificate)
{
    if (!certificate || !acceptsType(flags, certificate->getType()))
        return false;
    const bool x509 = certificate->getType() == VX_CERT_TYPE_X509;
    const VXString algorithm = certificate->text(VX_CERT_KEY_ALGORITHM);
    const auto is = [&](VXCSTR name) { return algorithm.compareToIgnoreCase(name) == 0; };

    // Flags 0xD let both types past the check above, yet an Elgamal key fails, since FIND_X509 is
    // among them; with 0x9 it passes if it is an encryption key. For X.509 the algorithm alone
    // decides.
    if (flags & FIND_ENCRYPTION)
        return (is(L"RSA") || (is(L"Elgamal") && !(flags & FIND_X509))) && (x509 || certificate->isEncryptionKey());
    if ((flags & FIND_X509) && (flags & FIND_OPENPGP))
        return false;
    return (is(L"RSA") || is(L"DSA")) && (x509 || certificate->isSigningKey());
}

VXINT32 CertStoreMgr::addLdapConnect(VXLdapConnectData* record, VXBOOL connect)
{
    VX_RAISE_IF(!record, VX_E_INVALID_PARAMETER);
    // Compares names, whereas `connectionTo` compares addresses of records. A new record thus
    // displaces an older one of its name, and a server that failed before gets a fresh attempt.
    std::erase_if(m_connections, [record](const Connection& each) {
        return vxView(each.record->getName()) == vxView(record->getName());
    });
    return connect ? connectionTo(*record).status : VX_LDAP_SUCCESS;
}

/// A null record stands for the session's stores.
std::vector<VXCertStoreDataPtr> CertStoreMgr::enabledRecords() const
{
    // One null entry, not an empty list, makes the callers' loops run once. A configuration whose
    // stores are all disabled does give an empty list, and then nothing is found.
    if (!m_config)
        return {nullptr};
    std::vector<VXCertStoreDataPtr> records;
    for (VXUINT32 i = 0; i < m_config->getStoreCount(); ++i) {
        if (VXCertStoreDataPtr record = m_config->getStore(i); record->getFlags() & VX_STORE_DATA_ENABLED)
            records.push_back(std::move(record));
    }
    return records;
}

VXCertificateList CertStoreMgr::searchLocal(VXCertStoreData* record, VXCSTR name, VXUINT32 mask) const
{
    const VXCertificateSearchPtr search = vxCreateCertificateSearch(m_session);
    const auto* local = vx_qi<VXCertStoreLocalData>(record);
    // A record with neither open flags nor a location names no store of its own, so it is treated
    // like the null record.
    if (!local || (local->getOpenFlags() == 0 && VXString::length(local->getLocation()) == 0))
        return search->findByName(name, mask);
    search->addStore(vxCreateCertificateStore(m_session, local->getOpenFlags(), local->getLocation()));
    return search->findByName(name, 0);
}

VXCertificateList CertStoreMgr::searchDirectory(VXLdapConnectData& record, VXCSTR name, VXUINT32 flags)
{
    const bool keyServer = record.getConnectFlags() & VX_CONNECT_KEY_SERVER;
    // Tested before `connectionTo`, so that a key server is not contacted when only X.509 is
    // wanted.
    if ((flags & FIND_LOCAL_ONLY) || !acceptsType(flags, keyServer ? VX_CERT_TYPE_OPENPGP : VX_CERT_TYPE_X509))
        return {};
    VXCertificateList found;
    const Connection& connection = connectionTo(record);
    // A failed connection was reported when it was made; later searches pass over it silently.
    if (connection.status == VX_LDAP_SUCCESS) {
        if (const VXINT32 status = connection.directory->find(name, found); status != VX_LDAP_SUCCESS)
            report(record, status);
    }
    return found;
}

const CertStoreMgr::Connection& CertStoreMgr::connectionTo(VXLdapConnectData& record)
{
    const auto known =
        std::ranges::find(m_connections, &record, [](const Connection& each) { return each.record.get(); });
    if (known != m_connections.end())
        return *known;
    const VXCertificateLdapPtr directory = vxCreateCertificateLdap(m_session);
    const VXINT32 status = directory->connect(addressOf(record));
    // Stored whatever the status, which is what keeps a dead server from being tried for each
    // name. The reference returned points into the vector, so it holds only until a connection is
    // added or dropped.
    m_connections.push_back({&record, directory, status});
    report(record, status);
    return m_connections.back();
}

VXCertificatePtr CertStoreMgr::best(VXCSTR name, const VXCertificateList& candidates, VXUINT32 flags,
                                    VXUINT32 strictRules) const
{
    // Any of these bits means that the chain does not lead to a trusted root.
    constexpr VXUINT32 kUntrusted = VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_CYCLIC | VX_CERT_STATUS_PARTIAL_CHAIN;
    const VXUINT32 usage = flags & FIND_ENCRYPTION ? VX_KEY_USAGE_KEY_ENCIPHERMENT : VX_KEY_USAGE_DIGITAL_SIGNATURE;
    const auto rank = [&](const VXCertificate* certificate) {
        // A revocation check that could not be made does not lower the rank.
        const VXUINT32 status = certificate->check() & ~VX_CERT_STATUS_REVOCATION_DOUBTS;
        // Without FIND_STRICT this is false for all candidates, and so decides nothing.
        const bool strictlyFit =
            (flags & FIND_STRICT) && vxCertificateStrictCheck(m_session, certificate, status, usage, strictRules) == 0;
        // The name that a store lists a certificate by is the user's own choice; a subject can be anybody's.
        const bool listedSo = certificate->text(VX_CERT_DISPLAY_NAME).compareToIgnoreCase(name) == 0;
        const bool hasRole = flags & FIND_ENCRYPTION ? certificate->isEncryptionKey() : certificate->isSigningKey();
        VXDate start;
        certificate->getDate(start, VX_CERT_NOT_BEFORE);
        // Tuples compare from left to right, and a later element counts only when all earlier ones
        // are equal. Between two that tie on the first three, a trusted but expired certificate
        // therefore beats an untrusted one that is still valid; the start date only settles what
        // is left.
        return std::tuple(isValidCert(flags, certificate), strictlyFit, listedSo, !(status & kUntrusted),
                          !(status & VX_CERT_STATUS_REVOKED), !(status & VX_CERT_STATUS_EXPIRED), hasRole,
                          certificate->hasPrivateKey(), start);
    };
    // `candidates` must not be empty, as the result of `max_element` is dereferenced; both callers
    // test this first. A single candidate is returned without the cost of checking it, and of
    // equals the first wins.
    return candidates.size() == 1 ? candidates.front() : *std::ranges::max_element(candidates, {}, rank);
}

void CertStoreMgr::reportUntrusted(const VXCertificateList& certificates) const
{
    constexpr VXUINT32 kUntrusted = VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_CYCLIC | VX_CERT_STATUS_PARTIAL_CHAIN;
    for (const VXCertificate* certificate : certificates) {
        // With no callback set, the certificates are not checked at all.
        if (m_onUntrusted && (certificate->check() & kUntrusted))
            m_onUntrusted(*certificate);
    }
}

void CertStoreMgr::report(const VXLdapConnectData& record, VXINT32 status) const
{
    if (m_onStatus)
        m_onStatus(record, status);
}
