/*
 * Declares an HMAC over a digest of the algorithm table, with OpenSSL holding the running state.
 */
#pragma once

#include "crypto/AlgorithmTable.h"
#include "crypto/BaseDigest.h"
#include "crypto/OpenSSL.h"

/// An HMAC (RFC 2104). It keeps its key over `reset`.
class CryptoHMAC final : public BaseDigest {
public:
    CryptoHMAC(const AlgorithmRow& digest, VXBytes key);

    VXUINT16 getAlgorithmID() const override { return m_id; }

private:
    void update(VXBytes data) override;
    void finish(VXMutableBytes value) override;
    void restart() override;

    // The digest's id combined with `VX_ALG_HMAC`.
    const VXUINT16 m_id;
    AutoClose<EVP_MAC_CTX, EVP_MAC_CTX_free> m_context;
};
