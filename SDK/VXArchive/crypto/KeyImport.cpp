#include "crypto/KeyImport.h"

#include "crypto/OpenPGPNumbers.h"
#include "crypto/PublicKeyElgamal.h"

#include <Arcavel/VXOpenPGPKey.h>

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/param_build.h>

#include <array>
#include <vector>

namespace {

template <std::size_t Count>
std::array<BIGNUM_Auto, Count> unpackBignums(VXBytes bytes)
{
    ByteReader reader(bytes);
    std::array<BIGNUM_Auto, Count> numbers;
    for (BIGNUM_Auto& number : numbers)
        number = vxNumberFromBytes(vxReadMPI(reader));
    return numbers;
}

/// Gathers the numbers of an OpenSSL key.
class KeyBuilder {
public:
    explicit KeyBuilder(const char* type) : m_type(type) {}

    KeyBuilder& add(const char* name, BIGNUM_Auto number)
    {
        VX_CHECK_OPENSSL(OSSL_PARAM_BLD_push_BN(m_builder.get(), name, number.get()), VX_E_OUT_OF_MEMORY);
        m_numbers.push_back(std::move(number));
        return *this;
    }

    EVP_PKEY_Auto build(int selection)
    {
        const auto parameters = vxOwn<AutoClose<OSSL_PARAM, OSSL_PARAM_free>>(OSSL_PARAM_BLD_to_param(m_builder.get()));
        const auto context = vxOwn<EVP_PKEY_CTX_Auto>(EVP_PKEY_CTX_new_from_name(nullptr, m_type, nullptr));
        EVP_PKEY* key = nullptr;
        VX_CHECK_OPENSSL(EVP_PKEY_fromdata_init(context.get()), VX_E_CRYPTO_ERROR);
        VX_CHECK_OPENSSL(EVP_PKEY_fromdata(context.get(), &key, selection, parameters.get()), VX_E_CRYPTO_IMPORT_KEY);
        return EVP_PKEY_Auto(key);
    }

private:
    using Builder = AutoClose<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;

    const char* m_type;
    Builder m_builder = vxOwn<Builder>(OSSL_PARAM_BLD_new());
    std::vector<BIGNUM_Auto> m_numbers; ///< The builder only points to them.
};

KeyBuilder startRSA(BIGNUM_Auto n, BIGNUM_Auto e)
{
    KeyBuilder key("RSA");
    key.add(OSSL_PKEY_PARAM_RSA_N, std::move(n)).add(OSSL_PKEY_PARAM_RSA_E, std::move(e));
    return key;
}

KeyBuilder unpackPublicRSA(VXBytes numbers)
{
    auto [n, e] = unpackBignums<2>(numbers);
    VX_RAISE_IF(BN_is_zero(n.get()) || BN_num_bits(n.get()) % CHAR_BIT != 0, VX_E_CRYPTO_IMPORT_KEY);
    return startRSA(std::move(n), std::move(e));
}

/// d modulo (prime - 1).
BIGNUM_Auto exponentFor(const BIGNUM* d, const BIGNUM* prime)
{
    VX_RAISE_IF(BN_num_bits(prime) < 2, VX_E_CRYPTO_IMPORT_KEY);
    const auto context = vxOwn<BN_CTX_Auto>(BN_CTX_secure_new());
    const BIGNUM_Auto order = vxNewNumber();
    BIGNUM_Auto exponent = vxNewNumber();
    VX_CHECK_OPENSSL(BN_sub(order.get(), prime, BN_value_one()), VX_E_CRYPTO_IMPORT_KEY);
    VX_CHECK_OPENSSL(BN_mod(exponent.get(), d, order.get(), context.get()), VX_E_CRYPTO_IMPORT_KEY);
    return exponent;
}

void unpackSecretRSA(KeyBuilder& key, VXBytes numbers)
{
    auto [d, p, q, u] = unpackBignums<4>(numbers);
    BN_set_flags(d.get(), BN_FLG_CONSTTIME);
    // OpenPGP inverts p modulo q, OpenSSL its second prime modulo its first: the primes change places.
    key.add(OSSL_PKEY_PARAM_RSA_EXPONENT1, exponentFor(d.get(), q.get()));
    key.add(OSSL_PKEY_PARAM_RSA_EXPONENT2, exponentFor(d.get(), p.get()));
    key.add(OSSL_PKEY_PARAM_RSA_FACTOR1, std::move(q)).add(OSSL_PKEY_PARAM_RSA_FACTOR2, std::move(p));
    key.add(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, std::move(u)).add(OSSL_PKEY_PARAM_RSA_D, std::move(d));
}

KeyBuilder unpackPublicDSA(VXBytes numbers)
{
    auto [p, q, g, y] = unpackBignums<4>(numbers);
    KeyBuilder key("DSA");
    key.add(OSSL_PKEY_PARAM_FFC_P, std::move(p)).add(OSSL_PKEY_PARAM_FFC_Q, std::move(q));
    key.add(OSSL_PKEY_PARAM_FFC_G, std::move(g)).add(OSSL_PKEY_PARAM_PUB_KEY, std::move(y));
    return key;
}

BIGNUM_Auto unpackBignum(VXBytes bytes)
{
    return std::move(unpackBignums<1>(bytes)[0]);
}

KeyBuilder unpackPublic(VXBYTE algorithm, VXBytes numbers)
{
    const bool rsa = algorithm >= VX_PGP_KEY_RSA && algorithm <= VX_PGP_KEY_RSA_SIGN_ONLY;
    VX_RAISE_IF(!rsa && algorithm != VX_PGP_KEY_DSA, VX_E_INVALID_PARAMETER);
    return rsa ? unpackPublicRSA(numbers) : unpackPublicDSA(numbers);
}

} // namespace

VXKeyPair::PublicPrivateKeyPtr vxCreatePublicKeyOpenSSL_PGP(VXBYTE algorithm, VXBytes publicNumbers)
{
    if (algorithm != VX_PGP_KEY_ELGAMAL)
        return PublicKeyOpenSSL::create(unpackPublic(algorithm, publicNumbers).build(EVP_PKEY_PUBLIC_KEY));
    auto [p, g, y] = unpackBignums<3>(publicNumbers);
    return vxMake<PublicKeyElgamal>(std::move(p), std::move(g), std::move(y));
}

VXKeyPair::PublicPrivateKeyPtr vxCreatePublicPrivateKeyOpenSSL_PGP(VXBYTE algorithm, VXBytes publicNumbers,
                                                                   VXBytes secretNumbers)
{
    if (algorithm == VX_PGP_KEY_ELGAMAL) {
        auto [p, g, y] = unpackBignums<3>(publicNumbers);
        return vxMake<PublicPrivateKeyElgamal>(std::move(p), std::move(g), std::move(y), unpackBignum(secretNumbers));
    }
    KeyBuilder key = unpackPublic(algorithm, publicNumbers);
    if (algorithm == VX_PGP_KEY_DSA)
        key.add(OSSL_PKEY_PARAM_PRIV_KEY, unpackBignum(secretNumbers));
    else
        unpackSecretRSA(key, secretNumbers);
    return PublicPrivateKeyOpenSSL::create(key.build(EVP_PKEY_KEYPAIR));
}

VXPtr<PublicKeyOpenSSL> vxCreatePublicKeyOpenSSL(VXBytes key)
{
    VX_RAISE_IF(key.empty(), VX_E_INVALID_PARAMETER);
    const OpenSSLScope scope;
    EVP_PKEY* decoded = nullptr;
    const auto decoder = vxOwn<AutoClose<OSSL_DECODER_CTX, OSSL_DECODER_CTX_free>>(
        OSSL_DECODER_CTX_new_for_pkey(&decoded, nullptr, nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
    VX_CHECK_OPENSSL(OSSL_DECODER_from_bio(decoder.get(), vxReadingBIO(key).get()), VX_E_INVALID_PARAMETER);
    return PublicKeyOpenSSL::create(EVP_PKEY_Auto(decoded));
}

VXPtr<PublicKeyOpenSSL> vxCreatePublicKeyRSA(VXBytes modulus, VXBytes exponent)
{
    return PublicKeyOpenSSL::create(
        startRSA(vxNumberFromBytes(modulus), vxNumberFromBytes(exponent)).build(EVP_PKEY_PUBLIC_KEY));
}

VXKeyPair::PublicPrivateKeyPtr vxCreatePublicKey(VXKeyPair::PUBLIC_KEY_ALGORITHM algorithm, VXBytes key)
{
    VX_RAISE_IF(algorithm != VXKeyPair::PUBLIC_KEY_RSA, VX_E_INVALID_PARAMETER);
    return vxCreatePublicKeyOpenSSL(key);
}
