#pragma once

#include "certs/x509/Ocsp.h"

#include <Arcavel/VXCertificateStore.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

/// The authorities that a session believes, and what they have revoked. Thread-safe.
///
/// A chain is trusted when it ends in a self-signed certificate of this store. A link is looked up in the CRLs at hand
/// and at the OCSP responder that it names, as the session's flags say; having neither is no fault. A link that a
/// current CRL covering it whole, or a responder, vouches for is checked; one for which the lists at hand are out of
/// date or cover only part of what was revoked, or the responder gave no answer, is not, and says so in its status
/// without being taken as revoked.
class TrustStore final : public VXInterface<TrustStore, VX_IID_TRUST_STORE> {
public:
    static VXPtr<TrustStore> of(VXSession& session);
    TrustStore(const VXCertificateStore* root, const VXCertificateStore* ca);

    /// The certificates without the CRLs. Stays this object's.
    X509_STORE* getX509_STORE() const { return m_store.get(); }

    /// The VX_CERT_STATUS bits of `certificate` as of `date`, or now. `links` are further certificates for its chain.
    VXUINT32 check(VXSession& session, X509* certificate, STACK_OF(X509) * links, const VXDate* date);
    /// Empty when the issuer is not here.
    VXCertificatePtr findIssuer(X509* certificate) const;

private:
    /// What the CRLs at hand say of one certificate.
    enum class ListVerdict {
        none, ///< No CRL of its issuer covers it whole.
        current,
        expired, ///< Every CRL of its issuer that covers it is past its next update.
        revoked,
        revokedByExpired, ///< Revoked by a CRL that is past its next update.
    };

    void addAuthorities(const VXCertificateStore* store);
    /// The revocation bits of one link. Without `mayAsk` no responder is asked.
    VXUINT32 checkRevocation(VXSession& session, X509* certificate, X509* issuer, STACK_OF(X509) * chain,
                             std::time_t time, bool mayAsk);
    ListVerdict checkCRLs(X509* certificate, X509* issuer, std::time_t time) const;
    OcspAnswer checkOCSP(VXSession& session, X509* certificate, X509* issuer, STACK_OF(X509) * chain, std::time_t time);

    AutoClose<X509_STORE, X509_STORE_free> m_store;
    VXCertificateList m_authorities;
    std::vector<VXCRLPtr> m_crls;

    /// A responder is asked about a certificate once, however many signatures that made.
    std::mutex m_answersLock;
    std::map<std::string, OcspAnswer> m_answers;
    std::set<std::string> m_silentResponders;
};
