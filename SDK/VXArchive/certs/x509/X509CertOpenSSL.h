#pragma once

#include "certs/x509/X509Handles.h"
#include "crypto/BaseCert.h"
#include "crypto/PublicKeyOpenSSL.h"

#include <Arcavel/VXWeakPtr.h>

#include <mutex>

/// An X.509 certificate, and its private key if that is at hand.
class X509CertOpenSSL final : public VXInterface<X509CertOpenSSL, VX_IID_X509_CERT, BaseCert> {
public:
    /// The certificates that were read together, among which the issuers are looked for first. Never changed.
    using Companions = std::shared_ptr<STACK_OF(X509)>;

    static VXPtr<X509CertOpenSSL> create(VXSession* session, X509_Auto certificate, Companions companions = {});
    /// Empty for bytes that are no certificate.
    static VXPtr<X509CertOpenSSL> decode(VXSession* session, VXBytes der);
    X509CertOpenSSL(VXSession* session, X509_Auto certificate, Companions companions);

    /// Stays this object's.
    X509* getX509() const { return m_x509.get(); }
    /// Null unless `certificate` is an X.509 certificate.
    static X509* handleOf(const VXCertificate* certificate);

    VXString getFriendlyName() const;
    void setFriendlyName(VXCSTR name);
    /// False, with nothing changed, when the key is not this certificate's.
    VXBOOL attachKey(EVP_PKEY* key);
    /// A key as `vxEncryptPrivateKey` makes it. It is decrypted when it is first used.
    void attachEncryptedKey(VXBytes encrypted);

    VXUINT32 getType() const override { return VX_CERT_TYPE_X509; }
    VXUINT32 getFlags() const override;
    VXBOOL getDate(VXDate& out, VXUINT32 selector) const override;
    VXBOOL hasName(VXCSTR name) const override;
    VXUINT32 getHashMapId() const override { return m_hashMapId; }
    VXUINT32 checkEx(const VXDate* date, const VXCertificateStore* issuers) const override;
    VXCertificatePtr getIssuer() const override;
    VXBOOL isEncryptionKey() const override;
    VXBOOL isSigningKey() const override;
    VXBOOL hasPrivateKey() const override;
    void clearPrivateKey() override;
    VXBuffer getEncoded() const override { return m_der; }

    /// Empty for a key of a kind that OpenSSL does not know.
    PublicPrivateKeyPtr getPublicKey() const override { return m_publicKey; }
    /// Always a PublicPrivateKeyOpenSSL. Raises VX_E_CRYPTO_IMPORT_KEY when there is no key, or no passphrase opens it.
    PublicPrivateKeyPtr getPrivateKey(VXSession* session, VXCSTR password) override;

private:
    VXBuffer findBlob(VXUINT32 selector) const override;
    VXString findText(VXUINT32 selector) const override;
    std::vector<VXString> mailAddresses() const;
    VXBOOL owns(const EVP_PKEY* privateKey) const;

    const VXWeakPtr<VXSession> m_session;
    const X509_Auto m_x509;
    const Companions m_companions;
    const VXBuffer m_der;
    const VXUINT32 m_hashMapId;
    VXPtr<PublicKeyOpenSSL> m_publicKey;

    mutable std::mutex m_nameLock;
    VXString m_friendlyName;

    /// Held while the passphrase is asked, so that several threads ask once.
    mutable std::mutex m_keyLock;
    VXBuffer m_encryptedKey;
    VXPtr<PublicPrivateKeyOpenSSL> m_privateKey;
};

/// The private key of an X.509 certificate as OpenSSL has it; raises when it cannot be had.
EVP_PKEY_Auto vxGetPrivateKeyHandle(VXSession* session, VXCertificate& certificate);
