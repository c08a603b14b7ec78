#pragma once

#include <Arcavel/VXSignatureList.h>

#include <vector>

/// The signers that are to sign when an archive is written, each with its hash algorithm.
class SignatureList {
public:
    SignatureList();
    SignatureList(const SignatureList&);
    SignatureList& operator=(const SignatureList&);
    ~SignatureList();

    /// As the operations of `VXSignatureList`. A null certificate or an index beyond the last raises
    /// `VX_E_INVALID_PARAMETER`.
    VXUINT32 addSignature(VXCertificate* certificate, VXUINT16 hashAlg);
    VXUINT32 getSignatureCount() const;
    VXPtr<VXCertificate> getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const;
    void removeSignature(VXUINT32 index);
    void clearSignatureList();

    /// Replaces the signers by those of `source`.
    void assign(const VXSignatureList& source);

private:
    struct Signer;
    std::vector<Signer> m_signers;
};
