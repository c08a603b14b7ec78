#include "certs/x509/TrustStore.h"

#include "certs/x509/RevocationListScope.h"
#include "certs/x509/X509CRLOpenSSL.h"
#include "certs/x509/X509CertOpenSSL.h"

#include <Arcavel/VXDate.h>
#include <Arcavel/VXSession.h>

#include <openssl/x509v3.h>

namespace {

/// Only a chain that is sound in itself may send us to the addresses that it names.
constexpr VXUINT32 kUnsoundChain = VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_BAD_SIGNATURE | VX_CERT_STATUS_INVALID;

VXUINT32 statusOfError(int error)
{
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return VX_CERT_STATUS_EXPIRED;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
        return VX_CERT_STATUS_UNTRUSTED;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_PARTIAL_CHAIN;
    case X509_V_ERR_PATH_LOOP:
    case X509_V_ERR_CERT_CHAIN_TOO_LONG:
        return VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_CYCLIC;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_BAD_SIGNATURE;
    default:
        return VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_INVALID;
    }
}

/// Notes each fault and goes on, so that all of them are found.
int collectError(int ok, X509_STORE_CTX* context)
{
    if (!ok)
        *static_cast<VXUINT32*>(X509_STORE_CTX_get_app_data(context)) |=
            statusOfError(X509_STORE_CTX_get_error(context));
    return 1;
}

/// The VX_CERT_STATUS bits of a certificate's period of validity at `time`.
VXUINT32 checkTime(const X509* certificate, std::time_t time)
{
    // Each comparison gives 0 for a malformed limit, which counts as passed.
    const int start = X509_cmp_time(X509_get0_notBefore(certificate), &time);
    const int end = X509_cmp_time(X509_get0_notAfter(certificate), &time);
    if (start < 0 && end > 0)
        return 0;
    return start > 0 && end > 0 ? VX_CERT_STATUS_EXPIRED | VX_CERT_STATUS_NOT_YET_VALID : VX_CERT_STATUS_EXPIRED;
}

bool isNestedIn(const X509* certificate, const X509* issuer)
{
    return ASN1_TIME_compare(X509_get0_notBefore(certificate), X509_get0_notBefore(issuer)) >= 0 &&
           ASN1_TIME_compare(X509_get0_notAfter(issuer), X509_get0_notAfter(certificate)) >= 0;
}

/// What was signed before a revocation stays good.
bool isInForce(const ASN1_TIME* revoked, std::time_t time)
{
    return X509_cmp_time(revoked, &time) <= 0;
}

} // namespace

VXPtr<TrustStore> TrustStore::of(VXSession& session)
{
    return vx_qi<TrustStore>(session.getStoreCA());
}

TrustStore::TrustStore(const VXCertificateStore* root, const VXCertificateStore* ca)
{
    vxInitOpenSSL();
    m_store = vxOwn<decltype(m_store)>(X509_STORE_new());
    addAuthorities(root);
    addAuthorities(ca);
}

void TrustStore::addAuthorities(const VXCertificateStore* store)
{
    const VXCertificateList certificates = store ? store->getCertificates(VX_CERTS_X509) : VXCertificateList();
    if (certificates.empty())
        return;
    for (const VXCertificatePtr& certificate : certificates) {
        VX_CHECK_OPENSSL(X509_STORE_add_cert(m_store.get(), X509CertOpenSSL::handleOf(certificate)),
                         VX_E_OUT_OF_MEMORY);
        m_authorities.push_back(certificate);
    }
    const VXCRLIteratorPtr crls = vx_qi<VXCertificateStoreUpdate>(store)->getCRL(nullptr);
    while (VXCRLPtr crl = crls->next())
        m_crls.push_back(std::move(crl));
}

VXUINT32 TrustStore::check(VXSession& session, X509* certificate, STACK_OF(X509) * links, const VXDate* date)
{
    const OpenSSLScope scope;
    const std::time_t time = (date && !date->isEmpty() ? *date : VXDate::currentTime()).getStdTime64();
    VXUINT32 status = 0;
    const auto context = vxOwn<AutoClose<X509_STORE_CTX, X509_STORE_CTX_free>>(X509_STORE_CTX_new());
    VX_CHECK_OPENSSL(X509_STORE_CTX_init(context.get(), m_store.get(), certificate, links), VX_E_CRYPTO_INIT);
    VX_CHECK_OPENSSL(X509_STORE_CTX_set_app_data(context.get(), &status), VX_E_OUT_OF_MEMORY);
    X509_STORE_CTX_set_verify_cb(context.get(), collectError);
    X509_STORE_CTX_set_time(context.get(), 0, time);
    if (X509_verify_cert(context.get()) != 1)
        status |= VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_INVALID;

    STACK_OF(X509)* chainStack = X509_STORE_CTX_get0_chain(context.get());
    const std::vector<X509*> chain = vxListX509(chainStack);
    bool ended = false;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // OpenSSL leaves out the last link of a chain that it cannot complete.
        const VXUINT32 timeStatus = checkTime(chain[i], time);
        ended |= timeStatus == VX_CERT_STATUS_EXPIRED;
        status |= timeStatus;
        if (i + 1 == chain.size())
            break;
        if (!isNestedIn(chain[i], chain[i + 1]))
            status |= VX_CERT_STATUS_NOT_TIME_NESTED;
        status |= checkRevocation(session, chain[i], chain[i + 1], chainStack, time,
                                  !(status & (kUnsoundChain | VX_CERT_STATUS_REVOKED)));
    }
    // What has ended is said, rather than what has not yet begun.
    if (ended)
        status &= ~VX_CERT_STATUS_NOT_YET_VALID;
    // A doubt about one link says nothing more once another link is known to be revoked.
    if (status & VX_CERT_STATUS_REVOKED)
        status &= ~VX_CERT_STATUS_REVOCATION_UNKNOWN;
    return status;
}

VXUINT32 TrustStore::checkRevocation(VXSession& session, X509* certificate, X509* issuer, STACK_OF(X509) * chain,
                                     std::time_t time, bool mayAsk)
{
    const VXUINT32 methods = session.getFlags();
    if (!(methods & (VX_SESSION_CRL | VX_SESSION_OCSP)))
        return 0;
    const ListVerdict lists = methods & VX_SESSION_CRL ? checkCRLs(certificate, issuer, time) : ListVerdict::none;
    if (lists == ListVerdict::revoked)
        return VX_CERT_STATUS_REVOKED;
    if (lists == ListVerdict::revokedByExpired)
        return VX_CERT_STATUS_REVOKED | VX_CERT_STATUS_REVOCATION_LIST_EXPIRED;
    const OcspAnswer answer =
        (methods & VX_SESSION_OCSP) && mayAsk ? checkOCSP(session, certificate, issuer, chain, time) : OcspAnswer();
    if (answer.status & VX_CERT_STATUS_REVOKED)
        return VX_CERT_STATUS_REVOKED;

    // An out-of-date list is said even where the responder vouches. A check was asked for, so a link that neither a
    // current list nor a responder vouched for is in doubt, whether the responder failed or there was none to ask: it
    // counts as not revoked, and the doubt is said. Where the chain itself is unsound, that is said instead.
    const VXUINT32 outOfDate = lists == ListVerdict::expired ? VX_CERT_STATUS_REVOCATION_LIST_EXPIRED : 0;
    if (lists == ListVerdict::current || answer.vouched)
        return outOfDate;
    return outOfDate | (mayAsk || outOfDate ? VX_CERT_STATUS_REVOCATION_UNKNOWN : 0) | answer.status;
}

TrustStore::ListVerdict TrustStore::checkCRLs(X509* certificate, X509* issuer, std::time_t time) const
{
    constexpr int kListed = 1;
    const std::time_t now = VXDate::currentTime().getStdTime64();
    ListVerdict verdict = ListVerdict::none;
    for (const VXCRLPtr& each : m_crls) {
        X509_CRL* crl = X509CRLOpenSSL::handleOf(each);
        if (!vxHasIssued(issuer, crl))
            continue;
        // A revocation that the authority signed stays in force when the list that says so is out of date, or is not
        // the whole list; only the whole one vouches for what it leaves out.
        const ASN1_TIME* nextUpdate = X509_CRL_get0_nextUpdate(crl);
        const bool current = !nextUpdate || X509_cmp_time(nextUpdate, &time) > 0;
        X509_REVOKED* entry = nullptr;
        if (X509_CRL_get0_by_cert(crl, &entry, certificate) == kListed &&
            isInForce(X509_REVOKED_get0_revocationDate(entry), time))
            return current ? ListVerdict::revoked : ListVerdict::revokedByExpired;
        // Only a key that may sign lists vouches by one for what it leaves out.
        if (!(X509_get_key_usage(issuer) & KU_CRL_SIGN) || !vxRevocationListCovers(crl, certificate, now))
            continue;
        if (current)
            verdict = ListVerdict::current;
        else if (verdict == ListVerdict::none)
            verdict = ListVerdict::expired;
    }
    return verdict;
}

OcspAnswer TrustStore::checkOCSP(VXSession& session, X509* certificate, X509* issuer, STACK_OF(X509) * chain,
                                 std::time_t time)
{
    const VXBuffer der = vxEncodeDER(certificate, i2d_X509);
    const std::string key(der.chars(), der.size());
    const std::scoped_lock guard(m_answersLock);
    if (!m_answers.contains(key))
        m_answers[key] = vxAskOcspResponder(session, certificate, issuer, chain, m_store.get(), m_silentResponders);
    const OcspAnswer& answer = m_answers[key];
    // What was signed before the revocation stays good.
    if (answer.status == VX_CERT_STATUS_REVOKED && time < answer.revokedSince)
        return {.vouched = true};
    return answer;
}

VXCertificatePtr TrustStore::findIssuer(X509* certificate) const
{
    for (const VXCertificatePtr& authority : m_authorities) {
        if (vxHasIssued(X509CertOpenSSL::handleOf(authority), certificate))
            return authority;
    }
    return nullptr;
}

VXPtr<VXObject> vxCreateTrustStore(const VXCertificateStore* root, const VXCertificateStore* ca)
{
    return vxMake<TrustStore>(root, ca);
}
