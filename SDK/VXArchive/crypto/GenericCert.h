#pragma once

#include "crypto/BaseCert.h"
#include "crypto/PublicKeyOpenSSL.h"

#include <Arcavel/VXPrivateKey.h>

/// A certificate whose RSA private key lives outside the engine.
///
/// It wraps the certificate that came with the key. Where none came, or an X.509 one is to be shown as OpenPGP, it
/// wraps an OpenPGP key made from the public key and the name.
class GenericCert final : public BaseCert {
public:
    GenericCert(VXSession* session, const VXPrivateKey::PublicData& data, VXPrivateKey* privateKey);

    /// Also answers for the wrapped certificate.
    void* getInterface(VXUINT32 id) override;

    VXUINT32 getType() const override { return m_inner->getType(); }
    VXUINT32 getFlags() const override { return m_inner->getFlags() | FLAG_EXTERNAL_KEY; }
    VXBOOL getDate(VXDate& out, VXUINT32 selector) const override;
    VXBOOL hasName(VXCSTR name) const override { return m_inner->hasName(name); }
    VXBOOL isEqual(const VXCertificate* other) const override { return m_inner->isEqual(other); }
    VXUINT32 getHashMapId() const override { return 0; }
    VXUINT32 checkEx(const VXDate* date, const VXCertificateStore* issuers) const override
    {
        return m_inner->checkEx(date, issuers);
    }
    VXCertificatePtr getIssuer() const override { return m_inner->getIssuer(); }
    VXBOOL isEncryptionKey() const override;
    VXBOOL isSigningKey() const override;
    VXBOOL hasPrivateKey() const override { return m_privateKey.isValid(); }
    void clearPrivateKey() override {}
    VXBuffer getEncoded() const override { return m_inner->getEncoded(); }

    /// False without a private key, or when that does not sign.
    VXBOOL signHash(VXSession* session, VXHash* hash, VXBuffer& signature, VXUINT32 flags, VXCSTR password) override;
    VXBOOL verifyHash(VXSession* session, VXHash* hash, VXBytes signature, VXUINT32 flags) override;
    void exportKey(VXSession* session, const VXCryptoKey* key, VXBuffer& out, VXUINT32 flags) override;
    /// Empty without a private key.
    VXCryptoKeyPtr importKey(VXSession* session, VXBytes exportedKey, VXUINT32 flags, VXCSTR password) override;
    PublicPrivateKeyPtr getPublicKey() const override { return m_inner->getKeyPair().getPublicKey(); }
    /// Raises VX_E_INVALID_SEQUENCE: the key never leaves its place.
    PublicPrivateKeyPtr getPrivateKey(VXSession* session, VXCSTR password) override;
    VXBytes getKeyIdPGP() const override { return m_inner->getKeyPair().getKeyIdPGP(); }
    VXBYTE getPublicAlgorithmPGP() const override { return m_inner->getKeyPair().getPublicAlgorithmPGP(); }

private:
    VXBuffer findBlob(VXUINT32 selector) const override;
    VXString findText(VXUINT32 selector) const override;
    const VXString& keyName(VXUINT32 item) const;

    void loadCertificate(VXSession* session);
    VXCertificatePtr makeOpenPGPKey(VXSession* session, const PublicKeyOpenSSL& key) const;
    VXBuffer decrypt(VXSession* session, VXBytes block, VXUINT32 flags) const;
    PublicPrivateKeyPtr fetchPrivateKey(VXSession* session) const;

    VXPrivateKey::PublicData m_data;
    const VXPtr<VXPrivateKey> m_privateKey;
    VXCertificatePtr m_inner;
    VXUINT32 m_rsaSize = 0;
};

/// The value of a digest as the DER DigestInfo that RSA signs (PKCS #1).
VXBuffer vxDigestASN1(VXHash& hash);
