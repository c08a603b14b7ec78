#pragma once

#include "crypto/OpenSSL.h"

#include <Arcavel/VXKeyPair.h>

/// An RSA, DSA or elliptic-curve public key. A key of another kind can be held, but does nothing.
class PublicKeyOpenSSL : public VXKeyPair::PublicPrivateKey {
public:
    static VXPtr<PublicKeyOpenSSL> create(EVP_PKEY_Auto key) { return vxMake<PublicKeyOpenSSL>(std::move(key)); }
    explicit PublicKeyOpenSSL(EVP_PKEY_Auto key);

    /// Stays this object's.
    EVP_PKEY* getEVP() const { return m_key.get(); }
    /// The size of the modulus, or of the longest DER signature.
    VXUINT32 getBlockSize() const;
    /// The DER SubjectPublicKeyInfo.
    VXBOOL getPublicKeyInfo(VXBuffer& out) const;
    /// One number of the key, by its OpenSSL parameter name.
    BIGNUM_Auto getNumber(const char* name) const;

    VXBOOL verifyHash(VXSession* session, VXHash* hash, VXBytes signature, VXUINT32 flags) override;
    VXPtr<VXDataTransform> createPublicTransform(VXUINT32 flags) override;
    VXKeyPair::PUBLIC_KEY_ALGORITHM getPublicAlgorithm() const override;
    /// Raises VX_E_CRYPTO_NO_ALGORITHM for a curve of other than 256, 384 or 521 bits.
    VXUINT32 getPublicKeyLength() const override;
    VXBOOL getPublicKeyDER(VXBuffer& out) const override;
    VXBOOL getPublicKeyHash(VXBuffer& out, VXUINT32 hashAlg) const override;
    VXUINT32 getMinHashLength() const override;

protected:
    using Start = int(EVP_PKEY_CTX*);
    using Operation = int(EVP_PKEY_CTX*, LPBYTE, std::size_t*, LPCBYTE, std::size_t);

    /// A context for signing or verifying a digest.
    EVP_PKEY_CTX_Auto signatureContext(Start* start, VXUINT32 hashAlg) const;
    /// A context for encrypting or decrypting with the padding that `flags` ask for.
    EVP_PKEY_CTX_Auto cipherContext(Start* start, VXUINT32 flags) const;
    VXBuffer run(Operation* operation, const EVP_PKEY_CTX_Auto& context, VXBytes input, VXUINT32 failureStatus) const;

private:
    EVP_PKEY_CTX_Auto startOperation(Start* start) const;

    const EVP_PKEY_Auto m_key;
};

/// The same with its private side.
class PublicPrivateKeyOpenSSL final : public PublicKeyOpenSSL, public VXKeyPair::PrivateKey {
public:
    static VXPtr<PublicPrivateKeyOpenSSL> create(EVP_PKEY_Auto key)
    {
        return vxMake<PublicPrivateKeyOpenSSL>(std::move(key));
    }
    using PublicKeyOpenSSL::PublicKeyOpenSSL;

    VXBOOL hasPrivateKey() const override { return true; }
    PrivateKey& getPrivate() override { return *this; }

    VXBOOL signHash(VXSession* session, VXHash* hash, VXBuffer& signature, VXUINT32 flags) override;
    VXPtr<VXDataTransform> createPrivateTransform(VXUINT32 flags) override;
    /// Decrypts a big-endian RSA block.
    VXBuffer decrypt(VXBytes block, VXUINT32 flags) const;
};
