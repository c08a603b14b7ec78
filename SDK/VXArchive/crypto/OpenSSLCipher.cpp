/*
 * Runs a cipher from the algorithm table through a single OpenSSL context. The constructor fixes
 * direction, mode, key length, key and IV; after that each call to process carries on from the
 * chaining state the last one left. Padding stays with the caller, so output is exactly as long as
 * input.
 */
#include "crypto/OpenSSLCipher.h"

#include <Arcavel/VXCryptoKey.h>

#include <openssl/core_names.h>

#include <algorithm>

OpenSSLCipher::OpenSSLCipher(const AlgorithmRow& alg, const VXCryptoKey& key, VXBOOL encrypt)
    : m_context(vxOwn<EVP_CIPHER_CTX_Auto>(EVP_CIPHER_CTX_new()))
{
    // The lengths must be set between choosing the cipher and keying it.
    EVP_CIPHER_CTX* context = m_context.get();
    VX_CHECK_OPENSSL(EVP_CipherInit_ex2(context, alg.cipher(key.getMode()), nullptr, nullptr, encrypt, nullptr),
                     VX_E_CRYPTO_INIT);
    VX_CHECK_OPENSSL(EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(alg.keySize())), VX_E_CRYPTO_INIT);
    if (alg.id == VX_ENCRYPT_METHOD_RC2 || alg.id == VX_ENCRYPT_METHOD_RC2_OLD)
        setEffectiveBitsRC2(alg);
    VX_CHECK_OPENSSL(
        EVP_CipherInit_ex2(context, nullptr, key.getKeyData().data(), key.getIV().data(), encrypt, nullptr),
        VX_E_CRYPTO_ERROR);
    // Left on, padding would make OpenSSL hold back the last block when deciphering.
    if (key.getBlockSize() > 1)
        VX_CHECK_OPENSSL(EVP_CIPHER_CTX_set_padding(context, 0), VX_E_CRYPTO_INIT);
}

void OpenSSLCipher::setEffectiveBitsRC2(const AlgorithmRow& alg)
{
    constexpr std::size_t kOldEffectiveBits = 40;
    std::size_t bits = alg.id == VX_ENCRYPT_METHOD_RC2_OLD ? kOldEffectiveBits : alg.length;
    // The parameter only points at `bits`, which must therefore live until the set call below.
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits),
                                     OSSL_PARAM_construct_end()};
    VX_CHECK_OPENSSL(EVP_CIPHER_CTX_set_params(m_context.get(), parameters), VX_E_CRYPTO_INIT);
}

void OpenSSLCipher::process(VXBytes in, LPBYTE out)
{
    // OpenSSL counts in int.
    constexpr std::size_t kLargestCall = 1 << 30;
    // A step of 1 << 30 is a multiple of the block size, so a split never falls inside a block.
    for (std::size_t done = 0; done < in.size(); done += kLargestCall) {
        const int size = static_cast<int>(std::min(in.size() - done, kLargestCall));
        int written = 0;
        VX_CHECK_OPENSSL(EVP_CipherUpdate(m_context.get(), out + done, &written, in.data() + done, size),
                         VX_E_CRYPTO_ERROR);
        // Input that ends inside a block yields fewer bytes, and no final call would flush the
        // rest.
        VX_RAISE_IF(written != size, VX_E_CRYPTO_ERROR);
    }
}
