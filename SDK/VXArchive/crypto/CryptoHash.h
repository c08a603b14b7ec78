/*
 * Declares the OpenSSL message digest, which leaves caching its value to the base class.
 */
#pragma once

#include "crypto/AlgorithmTable.h"
#include "crypto/BaseDigest.h"
#include "crypto/OpenSSL.h"

/// A message digest.
class CryptoHash final : public VXInterface<CryptoHash, VX_IID_CRYPTO_HASH, BaseDigest> {
public:
    explicit CryptoHash(const AlgorithmRow& alg);

    VXUINT16 getAlgorithmID() const override { return static_cast<VXUINT16>(m_alg.id); }

private:
    void update(VXBytes data) override;
    void finish(VXMutableBytes value) override;
    void restart() override;

    // Held by reference, so the row has to outlive this object.
    const AlgorithmRow& m_alg;
    AutoClose<EVP_MD_CTX, EVP_MD_CTX_free> m_context;
};
