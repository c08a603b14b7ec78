#include "model/SignatureList.h"

#include <Arcavel/VXCertificate.h>

#include <algorithm>

struct SignatureList::Signer {
    VXPtr<VXCertificate> certificate;
    VXUINT16 hashAlg;
};

SignatureList::SignatureList() = default;
SignatureList::SignatureList(const SignatureList&) = default;
SignatureList& SignatureList::operator=(const SignatureList&) = default;
SignatureList::~SignatureList() = default;

VXUINT32 SignatureList::addSignature(VXCertificate* certificate, VXUINT16 hashAlg)
{
    VX_RAISE_IF(!certificate, VX_E_INVALID_PARAMETER);
    const bool listed = std::ranges::any_of(m_signers, [&](const Signer& signer) {
        return signer.hashAlg == hashAlg && signer.certificate->isEqual(certificate);
    });
    if (!listed)
        m_signers.push_back({certificate, hashAlg});
    return getSignatureCount();
}

VXUINT32 SignatureList::getSignatureCount() const
{
    return static_cast<VXUINT32>(m_signers.size());
}

VXPtr<VXCertificate> SignatureList::getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const
{
    VX_RAISE_IF(index >= m_signers.size(), VX_E_INVALID_PARAMETER);
    if (hashAlg)
        *hashAlg = m_signers[index].hashAlg;
    if (status)
        *status = VX_SIGNATURE_PENDING;
    return m_signers[index].certificate;
}

void SignatureList::removeSignature(VXUINT32 index)
{
    VX_RAISE_IF(index >= m_signers.size(), VX_E_INVALID_PARAMETER);
    m_signers.erase(m_signers.begin() + index);
}

void SignatureList::clearSignatureList()
{
    m_signers.clear();
}

void SignatureList::assign(const VXSignatureList& source)
{
    clearSignatureList();
    for (VXUINT32 i = 0; i < source.getSignatureCount(); ++i) {
        VXUINT16 hashAlg = 0;
        const VXPtr<VXCertificate> certificate = source.getSignature(i, &hashAlg, nullptr);
        addSignature(certificate, hashAlg);
    }
}
