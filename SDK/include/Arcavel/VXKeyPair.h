#pragma once

#include <Arcavel/VXCryptoKey.h>

class VXCertificateStore;

/// The public-key operations of a certificate; `VXCertificate::getKeyPair` gives it. Thread-safe.
///
/// Signatures and wrapped keys are in the layouts of ZIP archives, or with IMPORT_EXPORT_PGP in those of OpenPGP. In
/// FIPS mode an operation for which the certificate lacks the FLAG_CAN_FIPS bit raises VX_E_CRYPTO_NOT_FIPS. Where
/// `password` is null, a protected private key is opened through the session's key-password listener.
class VXKeyPair {
public:
    /// Verifies an RSASSA-PSS signature, big-endian as it stands. Such signatures are never made.
    static constexpr VXUINT32 SIGN_VERIFY_PSS = 0x1;
    /// Wraps with RSA-OAEP in place of PKCS #1 v1.5.
    static constexpr VXUINT32 IMPORT_EXPORT_OAEP = 0x40;
    static constexpr VXUINT32 IMPORT_EXPORT_PGP = 0x20000;

    enum PUBLIC_KEY_ALGORITHM : VXUINT32 {
        PUBLIC_KEY_NONE = 0,
        PUBLIC_KEY_RSA = 1,
        PUBLIC_KEY_DSA = 2,
        PUBLIC_KEY_ELGAMAL = 3,
        PUBLIC_KEY_ECC = 4,
    };

    /// The private side of a key. It lives as long as the PublicPrivateKey that gave it.
    class PrivateKey {
    public:
        virtual VXBOOL signHash(VXSession* session, VXHash* hash, VXBuffer& signature, VXUINT32 flags) = 0;
        /// Unwraps a ZIP key blob into a CBC key.
        VXCryptoKeyPtr importKey(VXSession* session, VXBytes exportedKey, VXUINT32 flags);
        /// Decrypts one block in one call.
        virtual VXPtr<VXDataTransform> createPrivateTransform(VXUINT32 flags) = 0;

    protected:
        ~PrivateKey() = default;
    };

    /// A public key, with or without its private side. Immutable.
    class PublicPrivateKey : public virtual VXObject {
    public:
        virtual VXBOOL hasPrivateKey() const { return false; }
        /// Raises VX_E_INVALID_SEQUENCE unless `hasPrivateKey`.
        virtual PrivateKey& getPrivate();

        virtual VXBOOL verifyHash(VXSession* session, VXHash* hash, VXBytes signature, VXUINT32 flags) = 0;
        /// Wraps `key` as a ZIP key blob.
        void exportKey(VXSession* session, const VXCryptoKey* key, VXBuffer& out, VXUINT32 flags);
        /// Encrypts one block in one call.
        virtual VXPtr<VXDataTransform> createPublicTransform(VXUINT32 flags) = 0;

        virtual PUBLIC_KEY_ALGORITHM getPublicAlgorithm() const = 0;
        /// Null for an unknown algorithm.
        const char* getPublicKeyAlgorithmOid() const;
        VXCSTR getPublicKeyAlgorithmName() const;
        /// In bits.
        virtual VXUINT32 getPublicKeyLength() const = 0;
        /// The bare key; of an elliptic-curve key, its curve. False for a key without a DER form.
        virtual VXBOOL getPublicKeyDER(VXBuffer& out) const = 0;
        /// The digest of the DER SubjectPublicKeyInfo. False for a key without a DER form.
        virtual VXBOOL getPublicKeyHash(VXBuffer& out, VXUINT32 hashAlg) const = 0;
        /// The least bits of a digest and of a symmetric key that are as strong as this key; 0 when any will do.
        virtual VXUINT32 getMinHashLength() const;
        VXUINT32 getMinKeyLength() const;
    };
    using PublicPrivateKeyPtr = VXPtr<PublicPrivateKey>;

    /// Signs a digest that has consumed the data. One weaker than `adjustAlgorithm` asks is an invalid parameter.
    virtual VXBOOL signHash(VXSession* session, VXHash* hash, VXBuffer& signature, VXUINT32 flags = 0,
                            VXCSTR password = nullptr);
    /// A wrong signature gives false; an empty one, or one that has not the layout of a DSA signature, raises.
    virtual VXBOOL verifyHash(VXSession* session, VXHash* hash, VXBytes signature, VXUINT32 flags = 0);
    /// Wraps `key` as a ZIP key blob, or as a whole OpenPGP session-key packet.
    virtual void exportKey(VXSession* session, const VXCryptoKey* key, VXBuffer& out, VXUINT32 flags = 0);
    /// Unwraps a ZIP key blob into a CBC key, or the body of an OpenPGP session-key packet into a CFB key. A packet
    /// that names another key gives an empty pointer; data that this key cannot decrypt raises.
    virtual VXCryptoKeyPtr importKey(VXSession* session, VXBytes exportedKey, VXUINT32 flags = 0,
                                     VXCSTR password = nullptr);

    virtual PublicPrivateKeyPtr getPublicKey() const = 0;
    /// A key with its private side. Raises when there is none, or it cannot be opened.
    virtual PublicPrivateKeyPtr getPrivateKey(VXSession* session, VXCSTR password) = 0;
    /// The 8 bytes of the key id and the algorithm number; empty and 0 unless this is an OpenPGP key.
    virtual VXBytes getKeyIdPGP() const { return {}; }
    virtual VXBYTE getPublicAlgorithmPGP() const { return 0; }

    /// The digest or cipher to use with `keyPair`, which may be null, in place of `alg`.
    static VXUINT16 adjustAlgorithm(const VXKeyPair* keyPair, VXUINT16 alg);
    /// Appends a session-key packet for every OpenPGP key of `store`, and returns their number. Needs
    /// IMPORT_EXPORT_PGP.
    static VXUINT32 exportKey(VXSession* session, VXCertificateStore* store, const VXCryptoKey* key, VXBuffer& out,
                              VXUINT32 flags);

protected:
    virtual ~VXKeyPair() = default;
};

/// An RSA key from a DER SubjectPublicKeyInfo or from PKCS #1 in DER or PEM. Anything else is an invalid parameter.
VXKeyPair::PublicPrivateKeyPtr vxCreatePublicKey(VXKeyPair::PUBLIC_KEY_ALGORITHM algorithm, VXBytes key);
