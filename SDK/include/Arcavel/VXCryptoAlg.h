#pragma once

#include <Arcavel/VXObjectIterator.h>

class VXSession;

/// Algorithm identifiers have a class in bits 13 to 15 and a type in bits 9 to 12. The digests are VX_HASH_ALG values.
inline constexpr VXUINT32 VX_ALG_CLASS_MASK = 0xE000;
inline constexpr VXUINT32 VX_ALG_CLASS_CIPHER = 0x6000;
inline constexpr VXUINT32 VX_ALG_CLASS_HASH = 0x8000;
inline constexpr VXUINT32 VX_ALG_TYPE_MASK = 0x1E00;
inline constexpr VXUINT32 VX_ALG_TYPE_RSA = 0x400;
/// Added to a digest's identifier, names the HMAC over it.
inline constexpr VXUINT32 VX_ALG_HMAC = 0x200;

/// How an item is encrypted. From VX_ENCRYPT_METHOD_DES on, the value is the identifier of a cipher.
enum VX_ENCRYPT_METHOD : VXUINT32 {
    VX_ENCRYPT_METHOD_NONE = 0,
    VX_ENCRYPT_METHOD_TRADITIONAL = 1,
    VX_ENCRYPT_METHOD_AE1 = 2,
    VX_ENCRYPT_METHOD_AE2 = 3,
    VX_ENCRYPT_METHOD_DES = 0x6601,
    VX_ENCRYPT_METHOD_RC2_OLD = 0x6602, ///< RC2 with 40 effective bits, whatever the key's length.
    VX_ENCRYPT_METHOD_3DES = 0x6603,
    VX_ENCRYPT_METHOD_3DES_112 = 0x6609,
    VX_ENCRYPT_METHOD_AES128 = 0x660E,
    VX_ENCRYPT_METHOD_AES192 = 0x660F,
    VX_ENCRYPT_METHOD_AES256 = 0x6610,
    VX_ENCRYPT_METHOD_RC2 = 0x6702,
    VX_ENCRYPT_METHOD_IDEA = 0x6705,
    VX_ENCRYPT_METHOD_CAST5 = 0x6706,
    VX_ENCRYPT_METHOD_RC4 = 0x6801,
};

/// @name The flags that go with an encryption method
/// The low byte says which kinds of key open the data.
/// @{
inline constexpr VXUINT32 VX_ENCRYPT_FLAG_PASSWORD = 0x1;
inline constexpr VXUINT32 VX_ENCRYPT_FLAG_CERTIFICATE = 0x2;
inline constexpr VXUINT32 VX_ENCRYPT_FLAG_KEY_KINDS = VX_ENCRYPT_FLAG_PASSWORD | VX_ENCRYPT_FLAG_CERTIFICATE;
inline constexpr VXUINT32 VX_ENCRYPT_FLAG_SMARTCARD = 0x100; ///< Keys are wrapped without OAEP, which tokens lack.
inline constexpr VXUINT32 VX_ENCRYPT_FLAG_WIN2000 = 0x4000;  ///< The key that is wrapped is a 3DES key.
/// @}

/// @name What `VXCryptoAlg::flags` reports
/// @{
inline constexpr VXUINT32 VX_ALG_FLAG_CIPHER = 0x001;
inline constexpr VXUINT32 VX_ALG_FLAG_DEFAULT = 0x002; ///< A cipher that is offered for ZIP archives.
inline constexpr VXUINT32 VX_ALG_FLAG_CLASSIC = 0x004; ///< Older than AES and SHA-2; every peer has it.
inline constexpr VXUINT32 VX_ALG_FLAG_AES = 0x008;
inline constexpr VXUINT32 VX_ALG_FLAG_FIXED_LENGTH = 0x010; ///< The identifier alone names the algorithm.
inline constexpr VXUINT32 VX_ALG_FLAG_SHA2 = 0x020;
inline constexpr VXUINT32 VX_ALG_FLAG_FIPS = 0x040;
inline constexpr VXUINT32 VX_ALG_FLAG_FIPS_SIGN = 0x080; ///< A digest that may be signed in FIPS mode.
inline constexpr VXUINT32 VX_ALG_FLAG_OPENPGP = 0x400;   ///< A cipher that is offered for OpenPGP messages.
/// @}

/// The filter of an algorithm iterator is a class and a type (0 for any), with the VX_ALG_FLAG bits of which a cipher
/// must have one in the upper half (0 for VX_ALG_FLAG_DEFAULT).
inline constexpr VXUINT32 VX_ALG_FILTER_FLAGS_SHIFT = 16;
inline constexpr VXUINT32 VX_ALG_FILTER_OPENPGP_CIPHERS = VX_ALG_CLASS_CIPHER | VX_ALG_FLAG_OPENPGP
                                                                                    << VX_ALG_FILTER_FLAGS_SHIFT;

constexpr VXUINT32 vxGetCryptoAlgFlags(VXUINT32 filter)
{
    return filter >> VX_ALG_FILTER_FLAGS_SHIFT;
}

constexpr VXBOOL vxIsHashAlg(VXUINT32 id)
{
    return (id & VX_ALG_CLASS_MASK) == VX_ALG_CLASS_HASH;
}

constexpr VXBOOL isAES(VXUINT32 id)
{
    return id == VX_ENCRYPT_METHOD_AES128 || id == VX_ENCRYPT_METHOD_AES192 || id == VX_ENCRYPT_METHOD_AES256;
}

/// One cipher or digest. Immutable.
class VXCryptoAlg : public VXInterface<VXCryptoAlg, VX_IID_CRYPTO_ALG> {
public:
    virtual VXUINT32 id() const = 0;
    virtual VXCSTR name() const = 0;
    /// Of the key or the digest, in bits.
    virtual VXUINT32 length() const = 0;
    virtual VXUINT32 flags() const = 0;
    /// The ZIP version needed to extract, in tenths.
    virtual VXUINT32 version() const = 0;
};

using VXCryptoAlgPtr = VXPtr<VXCryptoAlg>;
using VXCryptoAlgIterator = VXObjectIterator<VXCryptoAlgPtr>;
using VXCryptoAlgIteratorPtr = VXPtr<VXCryptoAlgIterator>;

/// A row of the table of algorithms; the fields are those of VXCryptoAlg.
struct VXAlg {
    VXCSTR name;
    VXUINT32 id;
    VXUINT32 length;
    VXUINT32 flags;
    VXUINT32 version;
};

/// FIPS mode refuses every algorithm without VX_ALG_FLAG_FIPS. It holds for the whole process and cannot be left.
VXBOOL vxIsFIPS();
void vxSetFIPS();
/// Switches OpenSSL to its FIPS provider and calls `vxSetFIPS`. False, with nothing changed, when there is none.
VXBOOL vxEnterFIPS();

/// Whether the algorithm is known and, in FIPS mode, approved. `row` receives its first table row, or null.
VXBOOL vxIsAlgorithmValid(VXUINT32 id, const VXAlg** row = nullptr);
VXBOOL vxIsAlgorithmValid(const VXCryptoAlg* alg);
/// The same with `fips` in place of the process's mode.
VXBOOL vxIsAlgorithmValid(VXUINT32 id, bool fips);
VXBOOL vxIsAlgorithmValid(const VXCryptoAlg* alg, bool fips);
/// Whether the session offers the algorithm by default. False without a session.
VXBOOL vxIsValidAlg(VXSession* session, VXUINT32 id);

/// The display name of a cipher or digest, or null. `bits` only tells the lengths of RC2 and RC4 apart.
VXCSTR vxGetCryptoAlgName(VXUINT32 id, VXUINT32 bits = 0);
/// Puts the display name of a VX_ENCRYPT_METHOD in `out`, empty for none or an unknown one, and returns its text.
VXCSTR vxGetCryptoMethodName(VXString& out, VXUINT32 method, VXUINT32 bits);

/// In bytes, for 3DES, AES and (as HMAC keys) SHA-1, SHA-256, SHA-384 and SHA-512. Others raise
/// VX_E_CRYPTO_NO_ALGORITHM.
VXUINT32 vxGetKeySize(VXUINT32 id);
VXUINT32 vxGetIVSize(VXUINT32 id);
