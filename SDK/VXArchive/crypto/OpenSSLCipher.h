/*
 * Declares the adapter through which an OpenSSL context, keyed for one direction at construction,
 * serves as a Cipher and transforms data of any length.
 */
#pragma once

#include "crypto/AlgorithmTable.h"
#include "crypto/Cipher.h"
#include "crypto/OpenSSL.h"

class VXCryptoKey;

/// A cipher that OpenSSL implements.
class OpenSSLCipher final : public Cipher {
public:
    OpenSSLCipher(const AlgorithmRow& alg, const VXCryptoKey& key, VXBOOL encrypt);

    void process(VXBytes in, LPBYTE out) override;

private:
    void setEffectiveBitsRC2(const AlgorithmRow& alg);

    EVP_CIPHER_CTX_Auto m_context;
};
