/*
 * Computes a message digest in one OpenSSL context, which `restart` sets up both at construction
 * and on every reset.
 */
#include "crypto/CryptoHash.h"

CryptoHash::CryptoHash(const AlgorithmRow& alg) : VXInterface(alg.length / CHAR_BIT), m_alg(alg)
{
    vxInitOpenSSL();
    m_context = vxOwn<decltype(m_context)>(EVP_MD_CTX_new());
    restart();
}

void CryptoHash::update(VXBytes data)
{
    VX_CHECK_OPENSSL(EVP_DigestUpdate(m_context.get(), data.data(), data.size()), VX_E_CRYPTO_ERROR);
}

void CryptoHash::finish(VXMutableBytes value)
{
    VX_CHECK_OPENSSL(EVP_DigestFinal_ex(m_context.get(), value.data(), nullptr), VX_E_CRYPTO_ERROR);
}

void CryptoHash::restart()
{
    // Initialising a used context drops whatever it has hashed so far.
    VX_CHECK_OPENSSL(EVP_DigestInit_ex(m_context.get(), m_alg.digest(), nullptr), VX_E_CRYPTO_INIT);
}
