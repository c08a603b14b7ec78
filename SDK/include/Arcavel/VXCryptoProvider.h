#pragma once

#include <Arcavel/VXCryptoKey.h>

/// What PBKDF2 needs besides the password.
struct VXKeyDerivation {
    VXBytes salt; ///< At least 8 bytes.
    VXUINT32 iterations;
    VXUINT32 hashAlg;
};

/// Makes the objects of symmetric cryptography. Thread-safe; OpenSSL is started when it is first needed.
///
/// An algorithm is named by its identifier and, for RC2 and RC4 only, its length in bits. One that is unknown or that
/// OpenSSL lacks raises VX_E_CRYPTO_NO_ALGORITHM, one that FIPS mode forbids VX_E_CRYPTO_NOT_FIPS.
class VXCryptoProvider : public VXInterface<VXCryptoProvider, VX_IID_CRYPTO_PROVIDER> {
public:
    /// The usable algorithms that pass the filter (see VX_ALG_FILTER_FLAGS_SHIFT), in table order.
    virtual VXCryptoAlgIteratorPtr algorithmIterator(VXUINT32 filter) const = 0;
    virtual VXCryptoAlgPtr createAlgorithm(VXUINT32 id, VXUINT32 bits) const = 0;
    /// Cryptographically strong bytes; at least one must be asked for.
    virtual void getRandom(void* data, VXUINT32 size) const = 0;

    virtual VXPtr<VXHash> createHash(VXUINT32 id) const = 0;
    /// The key must not be empty.
    virtual VXPtr<VXHash> createHMAC(VXUINT32 hashAlg, VXBytes key) const = 0;

    /// A key of exactly these bytes: 24, 16 and 8 for the DES family, otherwise the algorithm's length.
    virtual VXCryptoKeyPtr createKey(VXUINT32 id, VXBytes key, VXUINT32 bits, VXUINT32 mode) const = 0;
    /// A CBC key from a digest by `vxDeriveKeyFromHash`; a random one when `hash` is null or no digest.
    virtual VXCryptoKeyPtr createKey(VXUINT32 id, VXHash* hash, VXUINT32 bits) const = 0;
    /// A key from a password by PBKDF2. `extra`, when given, keeps its size and receives the bytes after the key.
    virtual VXCryptoKeyPtr createKey(VXUINT32 id, VXBytes password, const VXKeyDerivation& derivation, VXUINT32 bits,
                                     VXUINT32 mode, VXBuffer* extra) const = 0;
    virtual VXCryptoKeyPtr generateRandomKey(VXUINT32 id, VXUINT32 bits, VXUINT32 mode) const = 0;

    /// A transform for one message, which starts from `iv` or, when that is empty, from the key's IV. The key is not
    /// changed. Bad padding at the end of CBC data is no error: the last block is left out.
    virtual VXPtr<VXDataTransform> createTransform(VXBOOL encrypt, const VXCryptoKey* key, VXBytes iv) const = 0;
};

using VXCryptoProviderPtr = VXPtr<VXCryptoProvider>;

/// The provider of the process, which every session hands out as its own.
VXCryptoProviderPtr vxGetDefaultProvider();
/// The session's provider; raises VX_E_INVALID_PARAMETER when there is no session or it has none.
VXCryptoProvider& vxGetCryptoProvider(VXSession* session);

/// Makes `buffer` `count` random bytes.
void vxGetRandom(VXSession* session, VXBuffer& buffer, VXUINT32 count);

/// The weakest algorithm from `id` upwards that has at least `bits`, or the strongest. The steps are MD5, SHA-1,
/// SHA-256, SHA-384, SHA-512 and AES-128, AES-256; any other `id` is returned as it is.
VXUINT16 vxAdjustAlgorithm(const VXCryptoProvider* provider, VXUINT32 bits, VXUINT16 id);
