/*
 * Signs, verifies, encrypts and decrypts with a key that OpenSSL holds. Every operation gets a
 * context of its own from startOperation, which signatureContext or cipherContext then sets up
 * with a digest or a padding, so the key object keeps no state between calls. Signatures pass
 * through a conversion between OpenSSL's native encoding and the one the flags ask for. Encryption
 * is for RSA alone.
 */
#include "crypto/PublicKeyOpenSSL.h"

#include "crypto/AlgorithmTable.h"
#include "crypto/KeyTransform.h"
#include "crypto/SignatureFormats.h"

#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXHash.h>

#include <openssl/core_names.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>

using enum VXKeyPair::PUBLIC_KEY_ALGORITHM;

namespace {

// The elliptic-curve sizes that getPublicKeyLength accepts.
constexpr VXUINT32 kCurveLengths[] = {256, 384, 521};

VXBuffer valueOf(VXHash& hash)
{
    VXBuffer value;
    hash.getHashValue(value);
    return value;
}

/// PSS with MGF1 over the signed digest, and a salt as long as that.
void selectPSS(EVP_PKEY_CTX* context, VXUINT32 hashAlg)
{
    // Applies to PSS only; this check does not touch other RSA signatures over SHA-224.
    VX_RAISE_IF(hashAlg == VX_HASH_ALG_SHA224, VX_E_CRYPTO_NO_ALGORITHM);
    VX_CHECK_OPENSSL(EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PSS_PADDING), VX_E_CRYPTO_INIT);
    // Must follow the choice of PSS, as OpenSSL refuses a salt length under any other padding.
    VX_CHECK_OPENSSL(EVP_PKEY_CTX_set_rsa_pss_saltlen(context, RSA_PSS_SALTLEN_DIGEST), VX_E_CRYPTO_INIT);
}

} // namespace

PublicKeyOpenSSL::PublicKeyOpenSSL(EVP_PKEY_Auto key) : m_key(std::move(key))
{
    VX_RAISE_IF(!m_key, VX_E_INVALID_PARAMETER);
}

VXKeyPair::PUBLIC_KEY_ALGORITHM PublicKeyOpenSSL::getPublicAlgorithm() const
{
    // Kinds without a case, such as Ed25519, become PUBLIC_KEY_NONE, which the other methods test
    // for to turn such a key away.
    switch (EVP_PKEY_get_base_id(getEVP())) {
    case EVP_PKEY_RSA:
        return PUBLIC_KEY_RSA;
    case EVP_PKEY_DSA:
        return PUBLIC_KEY_DSA;
    case EVP_PKEY_EC:
        return PUBLIC_KEY_ECC;
    default:
        return PUBLIC_KEY_NONE;
    }
}

VXUINT32 PublicKeyOpenSSL::getBlockSize() const
{
    VX_RAISE_IF(getPublicAlgorithm() == PUBLIC_KEY_NONE, VX_E_CRYPTO_NO_ALGORITHM);
    const int size = EVP_PKEY_get_size(getEVP());
    VX_CHECK_OPENSSL(size, VX_E_CRYPTO_ERROR);
    return size;
}

VXUINT32 PublicKeyOpenSSL::getPublicKeyLength() const
{
    const VXKeyPair::PUBLIC_KEY_ALGORITHM algorithm = getPublicAlgorithm();
    // Counted in whole bytes, so a modulus of 2047 bits takes 256 bytes and is reported as 2048.
    if (algorithm == PUBLIC_KEY_RSA)
        return getBlockSize() * CHAR_BIT;
    // A negative answer is raised to zero before it becomes unsigned, where it would turn into a
    // huge length.
    const VXUINT32 bits = std::max(EVP_PKEY_get_bits(getEVP()), 0);
    const bool knownCurve = algorithm == PUBLIC_KEY_ECC && std::ranges::count(kCurveLengths, bits);
    VX_RAISE_IF(algorithm != PUBLIC_KEY_DSA && !knownCurve, VX_E_CRYPTO_NO_ALGORITHM);
    return bits;
}

// For DSA the limit is the size of the subgroup order q, not of the key: a 2048-bit key with a
// 256-bit q gives 256.
VXUINT32 PublicKeyOpenSSL::getMinHashLength() const
{
    if (getPublicAlgorithm() != PUBLIC_KEY_DSA)
        return PublicPrivateKey::getMinHashLength();
    return BN_num_bits(getNumber(OSSL_PKEY_PARAM_FFC_Q).get());
}

BIGNUM_Auto PublicKeyOpenSSL::getNumber(const char* name) const
{
    // Starting from null makes OpenSSL allocate the number, which then belongs to the caller.
    BIGNUM* number = nullptr;
    VX_CHECK_OPENSSL(EVP_PKEY_get_bn_param(getEVP(), name, &number), VX_E_CRYPTO_ERROR);
    return BIGNUM_Auto(number);
}

VXBOOL PublicKeyOpenSSL::getPublicKeyInfo(VXBuffer& out) const
{
    if (getPublicAlgorithm() == PUBLIC_KEY_NONE)
        return false;
    out = vxEncodeDER(getEVP(), i2d_PUBKEY);
    return true;
}

VXBOOL PublicKeyOpenSSL::getPublicKeyDER(VXBuffer& out) const
{
    if (getPublicAlgorithm() == PUBLIC_KEY_NONE)
        return false;
    // For an elliptic curve this encodes just the curve's parameters, without the public point;
    // getPublicKeyInfo gives the complete key.
    out = vxEncodeDER(getEVP(), getPublicAlgorithm() == PUBLIC_KEY_ECC ? i2d_KeyParams : i2d_PublicKey);
    return true;
}

VXBOOL PublicKeyOpenSSL::getPublicKeyHash(VXBuffer& out, VXUINT32 hashAlg) const
{
    VXBuffer info;
    if (!getPublicKeyInfo(info))
        return false;
    // The digest covers the whole SubjectPublicKeyInfo, not the shorter form from getPublicKeyDER,
    // so the two must not be mixed up when hashes are compared.
    out = vxDigestOf(vxRequireAlgorithm(hashAlg, 0).id, info);
    return true;
}

// Misuse, such as a missing hash or PSS with a key other than RSA, raises. A signature that cannot
// be parsed or does not match returns false.
VXBOOL PublicKeyOpenSSL::verifyHash(VXSession*, VXHash* hash, VXBytes signature, VXUINT32 flags)
{
    const VXKeyPair::PUBLIC_KEY_ALGORITHM algorithm = getPublicAlgorithm();
    const bool pss = flags & VXKeyPair::SIGN_VERIFY_PSS;
    VX_RAISE_IF(!hash || signature.empty(), VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(algorithm == PUBLIC_KEY_NONE || (pss && algorithm != PUBLIC_KEY_RSA), VX_E_INVALID_PARAMETER);
    const std::optional<VXBuffer> native = vxUnformatSignature(algorithm, getBlockSize(), signature, flags);
    if (!native)
        return false;

    // A failed verification queues errors, which this clears on return.
    const OpenSSLScope scope;
    const EVP_PKEY_CTX_Auto context = signatureContext(EVP_PKEY_verify_init, hash->getAlgorithmID());
    if (pss)
        selectPSS(context.get(), hash->getAlgorithmID());
    const VXBuffer value = valueOf(*hash);
    // OpenSSL answers 0 for a mismatch and a negative number for other failures; comparing with 1
    // makes both false.
    return EVP_PKEY_verify(context.get(), native->data(), native->size(), value.data(), value.size()) == 1;
}

VXPtr<VXDataTransform> PublicKeyOpenSSL::createPublicTransform(VXUINT32 flags)
{
    VX_RAISE_IF(getPublicAlgorithm() != PUBLIC_KEY_RSA, VX_E_INVALID_PARAMETER);
    // The callback holds a VXPtr to the key and makes a new context for each block it encrypts.
    return vxCreateRSAPublicTransform(getBlockSize(), flags, [key = VXPtr(this), flags](VXBytes plain) {
        return key->run(EVP_PKEY_encrypt, key->cipherContext(EVP_PKEY_encrypt_init, flags), plain,
                        VX_E_CRYPTO_EXPORT_KEY);
    });
}

// `start` has to run before any setting is made, because OpenSSL ties digest and padding to the
// operation begun.
EVP_PKEY_CTX_Auto PublicKeyOpenSSL::startOperation(Start* start) const
{
    auto context = vxOwn<EVP_PKEY_CTX_Auto>(EVP_PKEY_CTX_new_from_pkey(nullptr, getEVP(), nullptr));
    VX_CHECK_OPENSSL(start(context.get()), VX_E_CRYPTO_ERROR);
    return context;
}

EVP_PKEY_CTX_Auto PublicKeyOpenSSL::signatureContext(Start* start, VXUINT32 hashAlg) const
{
    const EVP_MD* digest = vxGetOpenSSLDigest(hashAlg);
    EVP_PKEY_CTX_Auto context = startOperation(start);
    // Only RSA signs the digest's name; DSA and ECDSA take any value, and would refuse to be told of MD5.
    if (getPublicAlgorithm() == PUBLIC_KEY_RSA)
        VX_CHECK_OPENSSL(EVP_PKEY_CTX_set_signature_md(context.get(), digest), VX_E_CRYPTO_NO_ALGORITHM);
    return context;
}

// Without the OAEP flag the padding is PKCS #1 v1.5. No OAEP digest is set, so OpenSSL's default,
// SHA-1, applies.
EVP_PKEY_CTX_Auto PublicKeyOpenSSL::cipherContext(Start* start, VXUINT32 flags) const
{
    EVP_PKEY_CTX_Auto context = startOperation(start);
    const int padding = flags & VXKeyPair::IMPORT_EXPORT_OAEP ? RSA_PKCS1_OAEP_PADDING : RSA_PKCS1_PADDING;
    VX_CHECK_OPENSSL(EVP_PKEY_CTX_set_rsa_padding(context.get(), padding), VX_E_CRYPTO_INIT);
    return context;
}

VXBuffer PublicKeyOpenSSL::run(Operation* operation, const EVP_PKEY_CTX_Auto& context, VXBytes input,
                               VXUINT32 failureStatus) const
{
    VXSimpleSecureBuffer output;
    output.allocate(getBlockSize());
    // Goes in as the room available and comes back as the bytes written. DER signatures of DSA and
    // ECDSA vary in length, hence the trimming below.
    std::size_t size = output.size();
    VX_CHECK_OPENSSL(operation(context.get(), output.data(), &size, input.data(), input.size()), failureStatus);
    output.resize(size);
    return output;
}

VXBOOL PublicPrivateKeyOpenSSL::signHash(VXSession*, VXHash* hash, VXBuffer& signature, VXUINT32 flags)
{
    // PSS signatures can be verified by this class but not made.
    VX_RAISE_IF(!hash || (flags & VXKeyPair::SIGN_VERIFY_PSS), VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(getPublicAlgorithm() == PUBLIC_KEY_NONE, VX_E_INVALID_PARAMETER);
    const EVP_PKEY_CTX_Auto context = signatureContext(EVP_PKEY_sign_init, hash->getAlgorithmID());
    // The reverse of the conversion in verifyHash; both must be given the same format flags for a
    // signature to verify.
    signature =
        vxFormatSignature(getPublicAlgorithm(), run(EVP_PKEY_sign, context, valueOf(*hash), VX_E_CRYPTO_ERROR), flags);
    return true;
}

VXPtr<VXDataTransform> PublicPrivateKeyOpenSSL::createPrivateTransform(VXUINT32 flags)
{
    VX_RAISE_IF(getPublicAlgorithm() != PUBLIC_KEY_RSA, VX_E_INVALID_PARAMETER);
    return vxCreateRSAPrivateTransform(
        getBlockSize(), flags, [key = VXPtr(this), flags](VXBytes block) { return key->decrypt(block, flags); });
}

// The padding flags must match those used for encryption. The result is cut to the length of the
// recovered data.
VXBuffer PublicPrivateKeyOpenSSL::decrypt(VXBytes block, VXUINT32 flags) const
{
    return run(EVP_PKEY_decrypt, cipherContext(EVP_PKEY_decrypt_init, flags), block, VX_E_CRYPTO_ERROR);
}
