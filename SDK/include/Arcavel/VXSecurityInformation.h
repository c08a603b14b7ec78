#pragma once

// What progress listeners are told, through `vxSetSecurityInformation`, about the protection of an item or an archive.

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXCryptoAlg.h>

class VXEncryptionInformation : public VXInterface<VXEncryptionInformation, VX_IID_ENCRYPTION_INFORMATION> {
public:
    /// `keyLength` (in bits) and `flags` (`VX_ENCRYPT_FLAG_*`) may be null.
    virtual VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const = 0;
    /// At index 0: those whom the data were encrypted for, or the one whose key decrypted them. May be empty.
    virtual VXPtr<VXCertificateStore> getRecipientList(VXUINT32 index) const = 0;
};

/// `recipients` may be null.
VXPtr<VXEncryptionInformation> vxCreateEncryptionInformation(VX_ENCRYPT_METHOD method, VXUINT32 flags,
                                                             VXUINT32 keyLength, VXCertificateStore* recipients);

class VXAuthenticationInformation : public VXInterface<VXAuthenticationInformation, VX_IID_AUTHENTICATION_INFORMATION> {
public:
    virtual VXUINT32 getSignatureCount() const = 0;
    /// The signer, who may be unknown. `state` is `VX_S_OK` or what went wrong in signing or verifying.
    /// Both pointers may be null.
    virtual VXCertificatePtr getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT32* state) const = 0;
};

struct VXSignerInformation {
    VXCertificatePtr certificate;
    VXUINT16 hashAlg = 0;
    VXUINT32 state = VX_S_OK;
};

VXPtr<VXAuthenticationInformation> vxCreateAuthenticationInformation(std::vector<VXSignerInformation> signers);
