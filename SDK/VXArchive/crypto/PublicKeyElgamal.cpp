// OpenSSL's constant-time PKCS #1 padding has no successor that works without an RSA key.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "crypto/PublicKeyElgamal.h"

#include "crypto/KeyTransform.h"
#include "crypto/OpenPGPNumbers.h"

#include <openssl/rsa.h>

// The members are tested, not the parameters, because those have been moved from by now. Every
// other method relies on the three numbers being present.
PublicKeyElgamal::PublicKeyElgamal(BIGNUM_Auto p, BIGNUM_Auto g, BIGNUM_Auto y)
    : m_p(std::move(p)), m_g(std::move(g)), m_y(std::move(y))
{
    VX_RAISE_IF(!m_p || !m_g || !m_y, VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(vxIsFIPS(), VX_E_CRYPTO_NOT_FIPS);
}

// Raises instead of returning false, which a caller would take for a bad signature.
VXBOOL PublicKeyElgamal::verifyHash(VXSession*, VXHash*, VXBytes, VXUINT32)
{
    vxRaise(VX_E_INVALID_SEQUENCE);
}

// The callback holds its own VXPtr to the key, since the transform may be used after the caller
// has let go of it. The PGP flag is required because the result is a pair of MPIs.
VXPtr<VXDataTransform> PublicKeyElgamal::createPublicTransform(VXUINT32 flags)
{
    VX_RAISE_IF(!(flags & VXKeyPair::IMPORT_EXPORT_PGP), VX_E_INVALID_PARAMETER);
    return vxMake<KeyTransform>(blockSize(), encryptedSize(),
                                [key = VXPtr(this)](VXBytes plain) { return key->encrypt(plain); });
}

// An upper bound for buffers: with a 2048-bit prime each MPI is its header and up to 256 bytes,
// and a number with leading zero bytes comes out shorter.
VXUINT32 PublicKeyElgamal::encryptedSize() const
{
    return 2 * (VX_MPI_HEADER_SIZE + blockSize());
}

// The constant-time routine keeps the exponent from showing in the running time. It works in
// Montgomery form and so fails with `failureStatus` for an even modulus.
BIGNUM_Auto PublicKeyElgamal::power(const BIGNUM* base, const BIGNUM* exponent, BN_CTX* context,
                                    VXUINT32 failureStatus) const
{
    BIGNUM_Auto result = vxNewNumber();
    VX_CHECK_OPENSSL(BN_mod_exp_mont_consttime(result.get(), base, exponent, m_p.get(), context, nullptr),
                     failureStatus);
    return result;
}

/// A random exponent of full length that has no factor in common with p - 1.
BIGNUM_Auto PublicKeyElgamal::drawExponent(BN_CTX* context) const
{
    constexpr int kGuessableBits = 32;
    const BIGNUM_Auto order = vxNewNumber();
    VX_CHECK_OPENSSL(BN_sub(order.get(), m_p.get(), BN_value_one()), VX_E_CRYPTO_EXPORT_KEY);
    BIGNUM_Auto k = vxNewNumber();
    const BIGNUM_Auto divisor = vxNewNumber();
    // Draws until both conditions hold. Zero has no bits and is redrawn, and so is every even
    // number when the prime is odd, since p - 1 is then even too: 4 and 22 share the factor 2.
    do {
        VX_CHECK_OPENSSL(BN_priv_rand_range(k.get(), order.get()), VX_E_CRYPTO_EXPORT_KEY);
        VX_CHECK_OPENSSL(BN_gcd(divisor.get(), k.get(), order.get(), context), VX_E_CRYPTO_EXPORT_KEY);
    } while (BN_num_bits(k.get()) <= kGuessableBits || !BN_is_one(divisor.get()));
    return k;
}

// Produces a = g^k and b = m * y^k modulo p, where m is the padded input and k is fresh for each
// call.
VXBuffer PublicKeyElgamal::encrypt(VXBytes plain) const
{
    VXSimpleSecureBuffer padded;
    padded.allocate(blockSize());
    // The padding takes at least 11 bytes, so a 256-byte block holds at most 245 bytes of input;
    // more raises. Its first byte is zero, which keeps m below p.
    VX_CHECK_OPENSSL(RSA_padding_add_PKCS1_type_2(padded.data(), static_cast<int>(padded.size()), plain.data(),
                                                  static_cast<int>(plain.size())),
                     VX_E_CRYPTO_EXPORT_KEY);

    const auto context = vxOwn<BN_CTX_Auto>(BN_CTX_secure_new());
    const BIGNUM_Auto k = drawExponent(context.get());
    const BIGNUM_Auto a = power(m_g.get(), k.get(), context.get(), VX_E_CRYPTO_EXPORT_KEY);
    const BIGNUM_Auto b = power(m_y.get(), k.get(), context.get(), VX_E_CRYPTO_EXPORT_KEY);
    // A degenerate public value would send the session key in the clear, or lose it.
    VX_RAISE_IF(BN_num_bits(b.get()) <= 1, VX_E_CRYPTO_EXPORT_KEY);
    VX_CHECK_OPENSSL(BN_mod_mul(b.get(), b.get(), vxNumberFromBytes(padded).get(), m_p.get(), context.get()),
                     VX_E_CRYPTO_EXPORT_KEY);

    VXBuffer encrypted;
    ByteWriter writer(encrypted);
    // The order matters: decrypt reads a first, then b.
    vxWriteMPI(writer, vxNumberToBytes(a.get()));
    vxWriteMPI(writer, vxNumberToBytes(b.get()));
    return encrypted;
}

PublicPrivateKeyElgamal::PublicPrivateKeyElgamal(BIGNUM_Auto p, BIGNUM_Auto g, BIGNUM_Auto y, BIGNUM_Auto x)
    : PublicKeyElgamal(std::move(p), std::move(g), std::move(y)), m_x(std::move(x))
{
    VX_RAISE_IF(!m_x, VX_E_INVALID_PARAMETER);
}

VXBOOL PublicPrivateKeyElgamal::signHash(VXSession*, VXHash*, VXBuffer&, VXUINT32)
{
    vxRaise(VX_E_INVALID_SEQUENCE);
}

VXPtr<VXDataTransform> PublicPrivateKeyElgamal::createPrivateTransform(VXUINT32 flags)
{
    VX_RAISE_IF(!(flags & VXKeyPair::IMPORT_EXPORT_PGP), VX_E_INVALID_PARAMETER);
    return vxMake<KeyTransform>(encryptedSize(), blockSize(),
                                [key = VXPtr(this)](VXBytes encrypted) { return key->decrypt(encrypted); });
}

// Recovers m as b divided by a^x, which equals y^k when y = g^x. With p = 23, g = 5, x = 6 and y =
// 8, k = 3 turns m = 7 into a = 10 and b = 19. Here 10^6 gives the mask 6, its inverse is 4, and
// 19 * 4 = 76 gives 7 again.
VXBuffer PublicPrivateKeyElgamal::decrypt(VXBytes encrypted) const
{
    ByteReader reader(encrypted);
    const VXBytes a = vxReadMPI(reader);
    const VXBytes b = vxReadMPI(reader);
    VX_RAISE_IF(a.size() > blockSize() || b.size() > blockSize(), VX_E_INVALID_PARAMETER);

    const auto context = vxOwn<BN_CTX_Auto>(BN_CTX_secure_new());
    const BIGNUM_Auto mask = power(vxNumberFromBytes(a).get(), m_x.get(), context.get(), VX_E_CRYPTO_IMPORT_KEY);
    // Makes the inversion below take its constant-time path, as the mask is secret.
    BN_set_flags(mask.get(), BN_FLG_CONSTTIME);
    const BIGNUM_Auto m = vxNewNumber();
    VX_CHECK_OPENSSL(BN_mod_inverse(m.get(), mask.get(), m_p.get(), context.get()), VX_E_CRYPTO_IMPORT_KEY);
    VX_CHECK_OPENSSL(BN_mod_mul(m.get(), m.get(), vxNumberFromBytes(b).get(), m_p.get(), context.get()),
                     VX_E_CRYPTO_IMPORT_KEY);

    const int size = static_cast<int>(blockSize());
    VXSimpleSecureBuffer padded;
    VXSimpleSecureBuffer plain;
    padded.allocate(size);
    plain.allocate(size, true);
    // Restores the leading zero bytes that a number loses, because the padding check expects a
    // block of full size.
    VX_CHECK_OPENSSL(BN_bn2binpad(m.get(), padded.data(), size), VX_E_CRYPTO_IMPORT_KEY);
    const int plainSize = RSA_padding_check_PKCS1_type_2(plain.data(), size, padded.data(), size, size);
    // Zero is a valid length, so only a negative result counts as failure.
    VX_CHECK_OPENSSL(plainSize >= 0, VX_E_CRYPTO_IMPORT_KEY);
    plain.resize(plainSize);
    return plain;
}
