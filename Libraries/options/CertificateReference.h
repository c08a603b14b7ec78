#pragma once

#include "options/CertificateSource.h"

class VXXMLElement;

/// The user's own certificate in a profile. The options file names it by issuer and serial number, in a child
/// "cert_id"; the certificate itself is looked up when it is first needed.
class CertificateReference {
public:
    enum class Accepts {
        Any,
        X509,
        OpenPGP,
    };
    /// Which of several "cert_id" children counts.
    enum class Duplicates {
        FirstWins,
        LastWins,
    };

    /// `searchMask` holds the VX_SEARCH bits of the stores to look in.
    CertificateReference(VXUINT32 searchMask, Accepts accepts) : m_searchMask(searchMask), m_accepts(accepts) {}

    /// Null when there is no id, or no acceptable certificate has it.
    VXCertificate* get(CertificateSource& source);
    /// A certificate that is null or not acceptable clears the reference.
    void set(VXCertificate* certificate);
    void clear();

    void loadXML(const VXXMLElement& profile, Duplicates duplicates);
    /// With VX_OPTIONS_POLICY in `flags` the profile is left without an id.
    void saveXML(VXXMLElement& profile, VXUINT32 flags) const;

private:
    bool hasID() const { return !m_id.issuer.isEmpty() && !m_id.serial.isEmpty(); }
    bool isAcceptable(const VXCertificate* certificate) const;

    VXUINT32 m_searchMask;
    Accepts m_accepts;
    CertificateID m_id;
    VXCertificatePtr m_certificate;
};
