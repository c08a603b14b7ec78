/*
 * Computes an HMAC with OpenSSL's `EVP_MAC` interface. The constructor sets digest and key in the
 * context, `update` and `finish` work on that context, and `restart` prepares it for the next
 * message.
 */
#include "crypto/CryptoHMAC.h"

#include <openssl/core_names.h>

namespace {

EVP_MAC* hmacAlgorithm()
{
    vxInitOpenSSL();
    // Fetched on first use and shared by all instances, so no instance may free it.
    static EVP_MAC* const algorithm = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    VX_RAISE_IF(!algorithm, VX_E_CRYPTO_NO_ALGORITHM);
    return algorithm;
}

} // namespace

CryptoHMAC::CryptoHMAC(const AlgorithmRow& digest, VXBytes key)
    : BaseDigest(digest.length / CHAR_BIT), m_id(static_cast<VXUINT16>(digest.id | VX_ALG_HMAC))
{
    VX_RAISE_IF(!vxIsHashAlg(digest.id), VX_E_NOT_INITIALIZED);
    VX_RAISE_IF(key.empty(), VX_E_INVALID_PARAMETER);
    m_context = vxOwn<decltype(m_context)>(EVP_MAC_CTX_new(hmacAlgorithm()));
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest.openSSLName), 0),
        OSSL_PARAM_construct_end(),
    };
    VX_CHECK_OPENSSL(EVP_MAC_init(m_context.get(), key.data(), key.size(), parameters), VX_E_CRYPTO_ERROR);
}

void CryptoHMAC::update(VXBytes data)
{
    VX_CHECK_OPENSSL(EVP_MAC_update(m_context.get(), data.data(), data.size()), VX_E_CRYPTO_ERROR);
}

void CryptoHMAC::finish(VXMutableBytes value)
{
    std::size_t size = 0;
    VX_CHECK_OPENSSL(EVP_MAC_final(m_context.get(), value.data(), &size, value.size()), VX_E_CRYPTO_ERROR);
}

void CryptoHMAC::restart()
{
    // A null key and no parameters make OpenSSL start over with the key and digest already in the
    // context.
    VX_CHECK_OPENSSL(EVP_MAC_init(m_context.get(), nullptr, 0, nullptr), VX_E_CRYPTO_ERROR);
}
