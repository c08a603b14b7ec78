#include "options/DefaultCertificates.h"

#include "options/CertificateReference.h"
#include "options/CertificateRules.h"

#include <algorithm>

namespace {

bool isOpenPGP(const VXCertificate& certificate)
{
    return certificate.getType() == VX_CERT_TYPE_OPENPGP;
}

VXCertificatePtr findFirst(const VXCertificateList& certificates, auto accepts)
{
    const auto match = std::ranges::find_if(certificates, [&](const VXCertificatePtr& each) { return accepts(*each); });
    return match == certificates.end() ? nullptr : *match;
}

/// What is taken when no candidate is flawless: the first candidate, or else the first of all.
VXCertificatePtr findFallback(const VXCertificateList& certificates, auto isCandidate)
{
    const VXCertificatePtr candidate = findFirst(certificates, isCandidate);
    return candidate || certificates.empty() ? candidate : certificates.front();
}

bool replace(CertificateReference& reference, VXCertificate* certificate)
{
    if (certificate)
        reference.set(certificate);
    return certificate != nullptr;
}

} // namespace

bool DefaultCertificates::verify(CertificateReference& reference) const
{
    VXCertificate* const current = reference.get(m_source);
    const bool usable =
        current && current->hasPrivateKey() &&
        (!(m_rules.flags & CertificateRules::kStrict) || m_rules.approve(m_source.session(), *current, m_usage));
    return !usable && replace(reference, getDefaultCertificate(personalCertificates()));
}

bool DefaultCertificates::verifyOpenPGP(CertificateReference& reference) const
{
    const VXCertificate* const current = reference.get(m_source);
    const bool usable = current && current->hasPrivateKey();
    return !usable && replace(reference, getDefaultCertificatePGP(personalCertificates()));
}

VXCertificatePtr DefaultCertificates::getDefaultCertificate(const VXCertificateList& personal) const
{
    // An OpenPGP key can be the recipient of a ZIP archive, but cannot sign one.
    const auto isCandidate = [this](const VXCertificate& certificate) {
        return (m_usage != VX_KEY_USAGE_DIGITAL_SIGNATURE || !isOpenPGP(certificate)) && certificate.hasPrivateKey();
    };
    const VXCertificatePtr flawless = findFirst(personal, [&](VXCertificate& certificate) {
        return isCandidate(certificate) && m_rules.approve(m_source.session(), certificate, m_usage);
    });
    return flawless || (m_rules.flags & CertificateRules::kStrict) ? flawless : findFallback(personal, isCandidate);
}

VXCertificatePtr DefaultCertificates::getDefaultCertificatePGP(const VXCertificateList& personal) const
{
    const auto isCandidate = [](const VXCertificate& key) { return isOpenPGP(key) && key.hasPrivateKey(); };
    const VXCertificatePtr flawless = findFirst(personal, [&](const VXCertificate& key) {
        return isCandidate(key) &&
               vxCertificateStrictCheck(m_source.session(), &key, 0, m_usage, m_rules.strictFlags) == 0;
    });
    return flawless ? flawless : findFallback(personal, isCandidate);
}

VXCertificateList DefaultCertificates::personalCertificates() const
{
    const VXCertificateStorePtr store = vxCreateCertificateStore(m_source.session(), VX_STORE_ALL_MY);
    return store ? store->getCertificates() : VXCertificateList();
}
