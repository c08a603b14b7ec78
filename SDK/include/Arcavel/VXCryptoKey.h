#pragma once

#include <Arcavel/VXCryptoAlg.h>

class VXDataTransform;
class VXHash;
class VXStream;

enum VX_ENCRYPT_MODE : VXUINT32 {
    VX_ENCRYPT_MODE_CBC = 0, ///< With PKCS #7 padding. Also the mode of a stream cipher.
    VX_ENCRYPT_MODE_CFB = 1, ///< With feedback of a whole block.
};
/// The bits of a mode argument that count.
inline constexpr VXUINT32 VX_ENCRYPT_MODE_MASK = 0xFF;

/// False for a cipher with a mode that is no VX_ENCRYPT_MODE.
constexpr VXBOOL vxIsValidMode(VXUINT32 id, VXUINT32 mode)
{
    return !(id & VX_ALG_CLASS_CIPHER) || (mode & VX_ENCRYPT_MODE_MASK) <= VX_ENCRYPT_MODE_CFB;
}

/// The bytes of a symmetric key; they are cleansed when the object goes. Not thread-safe.
class VXKeyMaterial : public VXInterface<VXKeyMaterial, VX_IID_KEY_MATERIAL> {
public:
    /// Copies the bytes to `out`, which is marked as secret, and returns their number.
    virtual VXUINT32 exportKey(VXBuffer& out) const = 0;
    /// Replaces the bytes and returns their number. A VXCryptoKey raises VX_E_INVALID_SEQUENCE.
    virtual VXUINT32 importKey(VXBytes key) = 0;
};

using VXKeyMaterialPtr = VXPtr<VXKeyMaterial>;

/// Key material bound to a cipher, a mode and an IV. Transforms made from it are independent of it and of each other,
/// so a key that nobody changes can serve several threads.
class VXCryptoKey : public VXInterface<VXCryptoKey, VX_IID_CRYPTO_KEY, VXKeyMaterial> {
public:
    virtual VXCryptoAlgPtr getAlgorithm() const = 0;
    virtual VXUINT32 getMode() const = 0;
    /// The unit in which data is transformed: 1 in CFB mode and for a stream cipher.
    virtual VXUINT32 getBlockSize() const = 0;
    virtual VXUINT32 getIVSize() const = 0;
    /// Good until the key is released.
    virtual VXBytes getKeyData() const = 0;
    /// All zeros until it is set.
    virtual VXBytes getIV() const = 0;
    /// Cuts `iv` to the IV size or pads it with zeros. It must not be empty.
    virtual void setIV(VXBytes iv) = 0;
    virtual VXPtr<VXCryptoKey> clone() const = 0;

    /// Wraps one AES key with this one (RFC 3394), with the start of this key's IV as the initial value. Returns the
    /// size of `out`.
    virtual VXUINT32 wrap(const VXCryptoKey* key, VXBuffer& out) const = 0;
    /// The reverse; raises VX_E_CRYPTO_IMPORT_KEY when the bytes were not wrapped with this key and IV.
    virtual VXPtr<VXCryptoKey> unwrap(VXCryptoAlg* alg, VXBytes wrapped, VXUINT32 mode) const = 0;
    /// Moves an RC2 key of more than 40 bits to the other RC2 identifier, and returns the algorithm it had.
    virtual VXCryptoAlgPtr switchAlgorithm(VXCryptoAlg* alg) = 0;
};

using VXCryptoKeyPtr = VXPtr<VXCryptoKey>;

// These make keys of `vxGetKeySize(alg)` bytes, and raise VX_E_CRYPTO_NO_ALGORITHM unless `vxIsValidAlg`.

/// Random bytes; none without a session or an algorithm.
VXKeyMaterialPtr vxCreateKeyMaterial(VXSession* session, VXUINT32 alg);
/// PBKDF2 with HMAC-SHA-1. The salt has at least 8 bytes.
VXKeyMaterialPtr vxDeriveKeyPBKDF2(VXSession* session, VXBytes password, VXBytes salt, VXUINT32 iterations,
                                   VXUINT32 alg);
/// `vxDeriveKeyFromHash` over the SHA-1 of the password, which must not be empty.
VXKeyMaterialPtr vxDeriveKeyCAPI(VXSession* session, VXBytes password, VXUINT32 alg);

/// Fills `key` by the CryptoAPI rule from a digest that has consumed its input: with the start of its value when that
/// is long enough and `expand` is false, otherwise with the digests of the value XORed into two fixed pads.
void vxDeriveKeyFromHash(VXMutableBytes key, VXHash& hash, VXBOOL expand);

/// Fills `iv` with as many random bytes as a key of `alg` has, and returns their number.
VXUINT32 vxCreateIV(VXSession* session, VXBuffer& iv, VXUINT32 alg);

VXPtr<VXDataTransform> vxCreateTransform(VXSession* session, VXBOOL encrypt, const VXKeyMaterial* key, VXBytes iv,
                                         VXUINT32 alg, VXUINT32 mode);
/// Runs `transform` over what is read from or written to `stream`.
VXPtr<VXStream> vxCreateTransformStream(VXStream* stream, VXDataTransform* transform);
VXPtr<VXHash> vxCreateHMAC(VXSession* session, const VXKeyMaterial* key, VXUINT32 alg);
