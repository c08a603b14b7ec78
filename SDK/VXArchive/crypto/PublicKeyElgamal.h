#pragma once

#include "crypto/OpenSSL.h"

#include <Arcavel/VXKeyPair.h>

/// An Elgamal key, which only encrypts OpenPGP session keys (RFC 4880, 5.1). FIPS mode allows none to be made.
class PublicKeyElgamal : public VXKeyPair::PublicPrivateKey {
public:
    /// The prime, the generator and the public value.
    PublicKeyElgamal(BIGNUM_Auto p, BIGNUM_Auto g, BIGNUM_Auto y);

    VXBOOL verifyHash(VXSession* session, VXHash* hash, VXBytes signature, VXUINT32 flags) override;
    VXPtr<VXDataTransform> createPublicTransform(VXUINT32 flags) override;
    VXKeyPair::PUBLIC_KEY_ALGORITHM getPublicAlgorithm() const override { return VXKeyPair::PUBLIC_KEY_ELGAMAL; }
    VXUINT32 getPublicKeyLength() const override { return BN_num_bits(m_p.get()); }
    VXBOOL getPublicKeyDER(VXBuffer&) const override { return false; }
    VXBOOL getPublicKeyHash(VXBuffer&, VXUINT32) const override { return false; }

protected:
    VXUINT32 blockSize() const { return BN_num_bytes(m_p.get()); }
    /// The size of the two MPIs of a cipher text, at most.
    VXUINT32 encryptedSize() const;
    /// `base` to the power of a secret `exponent`, modulo the prime.
    BIGNUM_Auto power(const BIGNUM* base, const BIGNUM* exponent, BN_CTX* context, VXUINT32 failureStatus) const;

    const BIGNUM_Auto m_p;

private:
    VXBuffer encrypt(VXBytes plain) const;
    BIGNUM_Auto drawExponent(BN_CTX* context) const;

    const BIGNUM_Auto m_g;
    const BIGNUM_Auto m_y;
};

/// The same with its secret exponent.
class PublicPrivateKeyElgamal final : public PublicKeyElgamal, public VXKeyPair::PrivateKey {
public:
    PublicPrivateKeyElgamal(BIGNUM_Auto p, BIGNUM_Auto g, BIGNUM_Auto y, BIGNUM_Auto x);

    VXBOOL hasPrivateKey() const override { return true; }
    PrivateKey& getPrivate() override { return *this; }

    VXBOOL signHash(VXSession* session, VXHash* hash, VXBuffer& signature, VXUINT32 flags) override;
    VXPtr<VXDataTransform> createPrivateTransform(VXUINT32 flags) override;

private:
    VXBuffer decrypt(VXBytes encrypted) const;

    const BIGNUM_Auto m_x;
};
