#include "options/CertificateReference.h"

#include "options/FieldCodecs.h"

#include <Arcavel/VXEncoding.h>
#include <Arcavel/VXOptionData.h>
#include <Arcavel/VXXML.h>

namespace {

constexpr const char* kElement = "cert_id";
constexpr const char* kIssuerAttribute = "issuer";
constexpr const char* kSerialAttribute = "serial";

CertificateID vxLoadCertificateID(const VXXMLElement& element)
{
    CertificateID id;
    vxBase64Decode(id.issuer, element.getAttributeValue(kIssuerAttribute), VX_NPOS);
    vxBase64Decode(id.serial, element.getAttributeValue(kSerialAttribute), VX_NPOS);
    return id;
}

void vxSaveCertificateID(VXXMLElement& element, const CertificateID& id)
{
    element.addAttribute(kIssuerAttribute, toBase64(id.issuer).c_str());
    element.addAttribute(kSerialAttribute, toBase64(id.serial).c_str());
}

} // namespace

VXCertificate* CertificateReference::get(CertificateSource& source)
{
    if (!m_certificate && hasID()) {
        const VXCertificatePtr found = source.search().findByID(m_id.issuer.bytes(), m_id.serial.bytes(), m_searchMask);
        if (isAcceptable(found))
            m_certificate = found;
    }
    return m_certificate;
}

void CertificateReference::set(VXCertificate* certificate)
{
    if (!isAcceptable(certificate)) {
        clear();
        return;
    }
    m_id = certificate->getCertificateID();
    m_certificate = certificate;
}

void CertificateReference::clear()
{
    m_id = {};
    m_certificate.release();
}

bool CertificateReference::isAcceptable(const VXCertificate* certificate) const
{
    if (!certificate)
        return false;
    const bool isOpenPGP = certificate->getType() == VX_CERT_TYPE_OPENPGP;
    return m_accepts == Accepts::Any || isOpenPGP == (m_accepts == Accepts::OpenPGP);
}

void CertificateReference::loadXML(const VXXMLElement& profile, Duplicates duplicates)
{
    clear();
    const std::vector<VXXMLElementPtr> ids = profile.getElements(kElement);
    if (!ids.empty())
        m_id = vxLoadCertificateID(duplicates == Duplicates::FirstWins ? *ids.front() : *ids.back());
}

void CertificateReference::saveXML(VXXMLElement& profile, VXUINT32 flags) const
{
    profile.removeElement(kElement);
    if (hasID() && !(flags & VX_OPTIONS_POLICY))
        vxSaveCertificateID(*profile.addElement(kElement, false), m_id);
}
