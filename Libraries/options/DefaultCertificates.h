#pragma once

#include <Arcavel/VXCertificate.h>

class CertificateReference;
class CertificateSource;
struct CertificateRules;

/// Replaces the unusable certificates of the X.509 and the OpenPGP profile of one purpose, encryption or signing, by
/// defaults from the user's personal store. The arguments must outlive it.
class DefaultCertificates {
public:
    /// `rules` are those of the X.509 profile; `usage` is VX_KEY_USAGE_KEY_ENCIPHERMENT or _DIGITAL_SIGNATURE.
    DefaultCertificates(CertificateSource& source, const CertificateRules& rules, VXUINT32 usage)
        : m_source(source), m_rules(rules), m_usage(usage)
    {}

    /// Both return whether they found a default to set. Without one the reference stays as it is.
    bool verify(CertificateReference& reference) const;
    bool verifyOpenPGP(CertificateReference& reference) const;

    /// The first of `personal` that the rules approve. Unless they are strict, a flawed one will do.
    VXCertificatePtr getDefaultCertificate(const VXCertificateList& personal) const;
    /// The first OpenPGP key that suits the usage, or else a flawed one. The personal filters do not apply.
    VXCertificatePtr getDefaultCertificatePGP(const VXCertificateList& personal) const;

private:
    VXCertificateList personalCertificates() const;

    CertificateSource& m_source;
    const CertificateRules& m_rules;
    VXUINT32 m_usage;
};
