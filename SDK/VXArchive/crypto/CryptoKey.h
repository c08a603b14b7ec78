#pragma once

#include "crypto/AlgorithmTable.h"

#include <Arcavel/VXCryptoKey.h>

/// A symmetric key. It holds no cipher state: that is each transform's own.
class CryptoKey final : public VXCryptoKey {
public:
    /// Raises VX_E_INVALID_PARAMETER for a wrong size or an unknown mode, VX_E_NOT_INITIALIZED for a mode that the
    /// algorithm lacks.
    CryptoKey(const AlgorithmRow& alg, VXBytes key, VXUINT32 mode);

    VXUINT32 exportKey(VXBuffer& out) const override;
    VXUINT32 importKey(VXBytes key) override;

    VXCryptoAlgPtr getAlgorithm() const override { return vxMake<CryptoAlgorithm>(*m_alg); }
    VXUINT32 getMode() const override { return m_mode; }
    VXUINT32 getBlockSize() const override { return m_blockSize; }
    VXUINT32 getIVSize() const override { return m_iv.size(); }
    VXBytes getKeyData() const override { return m_keyData; }
    VXBytes getIV() const override { return m_iv; }
    void setIV(VXBytes iv) override;
    VXCryptoKeyPtr clone() const override { return vxMake<CryptoKey>(*this); }

    VXUINT32 wrap(const VXCryptoKey* key, VXBuffer& out) const override;
    VXCryptoKeyPtr unwrap(VXCryptoAlg* alg, VXBytes wrapped, VXUINT32 mode) const override;
    VXCryptoAlgPtr switchAlgorithm(VXCryptoAlg* alg) override;

private:
    void measureCipher();
    VXBuffer runKeyWrap(VXBOOL wrapping, VXBytes input, VXUINT32 failureStatus) const;

    const AlgorithmRow* m_alg;
    VXUINT32 m_mode;
    VXUINT32 m_blockSize = 1;
    VXSimpleSecureBuffer m_keyData;
    VXBuffer m_iv;
};
