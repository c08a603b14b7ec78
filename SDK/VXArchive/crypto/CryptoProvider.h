/*
 * Hands out hashes, HMACs, symmetric keys and cipher transforms; these carry the state that
 * changes, such as an IV or a running digest.
 */
#pragma once

#include <Arcavel/VXCryptoProvider.h>

/// The provider over the algorithm table. It has no state, so one serves the whole process.
class CryptoProvider final : public VXCryptoProvider {
public:
    VXCryptoAlgIteratorPtr algorithmIterator(VXUINT32 filter) const override;
    VXCryptoAlgPtr createAlgorithm(VXUINT32 id, VXUINT32 bits) const override;
    void getRandom(void* data, VXUINT32 size) const override;

    VXPtr<VXHash> createHash(VXUINT32 id) const override;
    VXPtr<VXHash> createHMAC(VXUINT32 hashAlg, VXBytes key) const override;

    VXCryptoKeyPtr createKey(VXUINT32 id, VXBytes key, VXUINT32 bits, VXUINT32 mode) const override;
    // The key is in CBC mode, whether it was derived or drawn at random.
    VXCryptoKeyPtr createKey(VXUINT32 id, VXHash* hash, VXUINT32 bits) const override;
    // `extra` may be null; otherwise the caller sizes it beforehand to the number of further bytes
    // wanted.
    VXCryptoKeyPtr createKey(VXUINT32 id, VXBytes password, const VXKeyDerivation& derivation, VXUINT32 bits,
                             VXUINT32 mode, VXBuffer* extra) const override;
    VXCryptoKeyPtr generateRandomKey(VXUINT32 id, VXUINT32 bits, VXUINT32 mode) const override;

    VXPtr<VXDataTransform> createTransform(VXBOOL encrypt, const VXCryptoKey* key, VXBytes iv) const override;
};
