/*
 * Holds what is known about an archive's encryption and its signers in two read-only objects,
 * which the factory functions at the end build and return as their public interfaces. All members
 * are const and set by the constructors, so the getters only read and an object never changes
 * after creation. Callers fetch recipients and signatures by index, and the two classes treat an
 * index out of range differently: one returns null, the other raises an error.
 */
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXSecurityInformation.h>

namespace {

class EncryptionInformation final : public VXEncryptionInformation {
public:
    EncryptionInformation(VX_ENCRYPT_METHOD method, VXUINT32 flags, VXUINT32 keyLength, VXCertificateStore* recipients)
        : m_method(method), m_flags(flags), m_keyLength(keyLength), m_recipients(recipients)
    {}

    VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const override
    {
        if (keyLength)
            *keyLength = m_keyLength;
        if (flags)
            *flags = m_flags;
        return m_method;
    }

    VXCertificateStorePtr getRecipientList(VXUINT32 index) const override
    {
        // There is at most one recipient list, so index 1 and above give null instead of an error.
        // Index 0 gives null as well if the object was created without recipients.
        return index == 0 ? m_recipients : nullptr;
    }

private:
    const VX_ENCRYPT_METHOD m_method;
    const VXUINT32 m_flags;
    const VXUINT32 m_keyLength;
    const VXCertificateStorePtr m_recipients;
};

class AuthenticationInformation final : public VXAuthenticationInformation {
public:
    explicit AuthenticationInformation(std::vector<VXSignerInformation> signers) : m_signers(std::move(signers)) {}

    VXUINT32 getSignatureCount() const override { return m_signers.size(); }

    VXCertificatePtr getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT32* state) const override
    {
        // Checked before anything is written, so the outputs stay untouched on an error. With two
        // signers the valid indexes are 0 and 1; with none, every index raises.
        VX_RAISE_IF(index >= m_signers.size(), VX_E_INVALID_PARAMETER);
        if (hashAlg)
            *hashAlg = m_signers[index].hashAlg;
        if (state)
            *state = m_signers[index].state;
        return m_signers[index].certificate;
    }

private:
    const std::vector<VXSignerInformation> m_signers;
};

} // namespace

VXPtr<VXEncryptionInformation> vxCreateEncryptionInformation(VX_ENCRYPT_METHOD method, VXUINT32 flags,
                                                             VXUINT32 keyLength, VXCertificateStore* recipients)
{
    return vxMake<EncryptionInformation>(method, flags, keyLength, recipients);
}

VXPtr<VXAuthenticationInformation> vxCreateAuthenticationInformation(std::vector<VXSignerInformation> signers)
{
    return vxMake<AuthenticationInformation>(std::move(signers));
}
