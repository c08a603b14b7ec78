#include "crypto/AlgorithmTable.h"

#include "crypto/OpenSSL.h"
#include "strings/NumberText.h"

#include <Arcavel/VXCryptoKey.h>
#include <Arcavel/VXHash.h>

#include <algorithm>
#include <mutex>

namespace {

using enum AlgorithmSource;

constexpr VXUINT32 kOldDigest = VX_ALG_FLAG_FIXED_LENGTH | VX_ALG_FLAG_CLASSIC;
constexpr VXUINT32 kSha2 = VX_ALG_FLAG_FIXED_LENGTH | VX_ALG_FLAG_SHA2 | VX_ALG_FLAG_FIPS | VX_ALG_FLAG_FIPS_SIGN;
constexpr VXUINT32 kOpenPGPCipher = VX_ALG_FLAG_CIPHER | VX_ALG_FLAG_FIXED_LENGTH | VX_ALG_FLAG_OPENPGP;
constexpr VXUINT32 kStrongCipher = kOpenPGPCipher | VX_ALG_FLAG_DEFAULT | VX_ALG_FLAG_FIPS;
constexpr VXUINT32 kAes = kStrongCipher | VX_ALG_FLAG_AES;
constexpr VXUINT32 kOldCipher = VX_ALG_FLAG_CIPHER | VX_ALG_FLAG_CLASSIC;
constexpr VXUINT32 kOldDes = kOldCipher | VX_ALG_FLAG_FIXED_LENGTH;

constexpr AlgorithmRow kAlgorithms[] = {
    {{L"SHA-1", VX_HASH_ALG_SHA1, 160, kOldDigest | VX_ALG_FLAG_FIPS, 40}, OpenSSL, "SHA1"},
    {{L"SHA-256", VX_HASH_ALG_SHA256, 256, kSha2, 63}, OpenSSL, "SHA256"},
    {{L"SHA-384", VX_HASH_ALG_SHA384, 384, kSha2, 63}, OpenSSL, "SHA384"},
    {{L"SHA-512", VX_HASH_ALG_SHA512, 512, kSha2, 63}, OpenSSL, "SHA512"},
    {{L"MD5", VX_HASH_ALG_MD5, 128, kOldDigest, 40}, OpenSSL, "MD5"},
    {{L"SHA-224", VX_HASH_ALG_SHA224, 224, VX_ALG_FLAG_FIXED_LENGTH, 63}, OpenSSL, "SHA224"},
    {{L"AES (256-bit)", VX_ENCRYPT_METHOD_AES256, 256, kAes, 51}, OpenSSL, "AES-256-CBC", "AES-256-CFB"},
    {{L"AES (192-bit)", VX_ENCRYPT_METHOD_AES192, 192, kAes, 51}, OpenSSL, "AES-192-CBC", "AES-192-CFB"},
    {{L"AES (128-bit)", VX_ENCRYPT_METHOD_AES128, 128, kAes, 51}, OpenSSL, "AES-128-CBC", "AES-128-CFB"},
    {{L"3DES (168-bit)", VX_ENCRYPT_METHOD_3DES, 168, kStrongCipher | VX_ALG_FLAG_CLASSIC, 50},
     OpenSSL,
     "DES-EDE3-CBC",
     "DES-EDE3-CFB"},
    {{L"3DES (112-bit)", VX_ENCRYPT_METHOD_3DES_112, 112, kOldDes, 50}, OpenSSL, "DES-EDE-CBC"},
    {{L"DES", VX_ENCRYPT_METHOD_DES, 56, kOldDes, 50}, OpenSSLLegacy, "DES-CBC"},
    {{L"RC2 (128-bit)", VX_ENCRYPT_METHOD_RC2, 128, kOldCipher, 51}, OpenSSLLegacy, "RC2-CBC"},
    {{L"RC2 (64-bit)", VX_ENCRYPT_METHOD_RC2, 64, kOldCipher, 52}, OpenSSLLegacy, "RC2-CBC"},
    {{L"RC2 (40-bit)", VX_ENCRYPT_METHOD_RC2, 40, kOldCipher, 51}, OpenSSLLegacy, "RC2-CBC"},
    {{L"RC2 (128-bit)", VX_ENCRYPT_METHOD_RC2_OLD, 128, kOldCipher, 50}, OpenSSLLegacy, "RC2-CBC"},
    {{L"RC2 (64-bit)", VX_ENCRYPT_METHOD_RC2_OLD, 64, kOldCipher, 50}, OpenSSLLegacy, "RC2-CBC"},
    {{L"RC2 (40-bit)", VX_ENCRYPT_METHOD_RC2_OLD, 40, kOldCipher, 50}, OpenSSLLegacy, "RC2-CBC"},
    {{L"RC4 (128-bit)", VX_ENCRYPT_METHOD_RC4, 128, kOldCipher, 50}, OpenSSLLegacy, "RC4"},
    {{L"RC4 (64-bit)", VX_ENCRYPT_METHOD_RC4, 64, kOldCipher, 50}, OpenSSLLegacy, "RC4"},
    {{L"RC4 (40-bit)", VX_ENCRYPT_METHOD_RC4, 40, kOldCipher, 50}, OpenSSLLegacy, "RC4"},
    {{L"CAST 5 (128-bit)", VX_ENCRYPT_METHOD_CAST5, 128, kOpenPGPCipher, 51}, OpenSSLLegacy, "CAST5-CBC", "CAST5-CFB"},
    {{L"IDEA (128-bit)", VX_ENCRYPT_METHOD_IDEA, 128, kOpenPGPCipher, 51}, Builtin},
};

struct KeySizes {
    VXUINT32 id;
    VXUINT32 key;
    VXUINT32 iv;
};

// The key of an HMAC fills one block of its digest.
constexpr KeySizes kKeySizes[] = {
    {VX_ENCRYPT_METHOD_3DES, 24, 8},    {VX_ENCRYPT_METHOD_AES128, 16, 16}, {VX_ENCRYPT_METHOD_AES192, 24, 16},
    {VX_ENCRYPT_METHOD_AES256, 32, 16}, {VX_HASH_ALG_SHA1, 64, 0},          {VX_HASH_ALG_SHA256, 64, 0},
    {VX_HASH_ALG_SHA384, 128, 0},       {VX_HASH_ALG_SHA512, 128, 0},
};

/// A fetch searches the providers under a lock, which is too slow to repeat for every item.
template <class Algorithm, Algorithm* Fetch(OSSL_LIB_CTX*, const char*, const char*)>
class Fetched {
public:
    const Algorithm* get(const char* name)
    {
        std::call_once(m_once, [&] {
            const OpenSSLScope scope;
            m_algorithm = name ? Fetch(nullptr, name, nullptr) : nullptr;
        });
        return m_algorithm;
    }

private:
    std::once_flag m_once;
    Algorithm* m_algorithm = nullptr;
};

struct FetchedRow {
    Fetched<EVP_MD, EVP_MD_fetch> digest;
    Fetched<EVP_CIPHER, EVP_CIPHER_fetch> cbc;
    Fetched<EVP_CIPHER, EVP_CIPHER_fetch> cfb;
};

constinit FetchedRow g_fetched[std::size(kAlgorithms)];

const AlgorithmRow* findFirst(VXUINT32 id)
{
    const auto* row = std::ranges::find(kAlgorithms, id, &VXAlg::id);
    return row == std::end(kAlgorithms) ? nullptr : row;
}

const AlgorithmRow* find(VXUINT32 id, VXUINT32 bits)
{
    const auto* row =
        std::ranges::find_if(kAlgorithms, [&](const AlgorithmRow& each) { return each.matches(id, bits); });
    return row == std::end(kAlgorithms) ? nullptr : row;
}

const KeySizes& keySizesOf(VXUINT32 id)
{
    const auto* sizes = std::ranges::find(kKeySizes, id, &KeySizes::id);
    VX_RAISE_IF(sizes == std::end(kKeySizes), VX_E_CRYPTO_NO_ALGORITHM);
    return *sizes;
}

} // namespace

VXBOOL AlgorithmRow::isAvailable() const
{
    return source != OpenSSLLegacy || cipher(VX_ENCRYPT_MODE_CBC);
}

VXUINT32 AlgorithmRow::keySize() const
{
    constexpr VXUINT32 kDesKeyBitsPerByte = 7;
    const bool des = id == VX_ENCRYPT_METHOD_3DES || id == VX_ENCRYPT_METHOD_3DES_112 || id == VX_ENCRYPT_METHOD_DES;
    return length / (des ? kDesKeyBitsPerByte : CHAR_BIT);
}

const EVP_MD* AlgorithmRow::digest() const
{
    return g_fetched[this - kAlgorithms].digest.get(openSSLName);
}

const EVP_CIPHER* AlgorithmRow::cipher(VXUINT32 mode) const
{
    FetchedRow& fetched = g_fetched[this - kAlgorithms];
    return mode == VX_ENCRYPT_MODE_CBC ? fetched.cbc.get(openSSLName) : fetched.cfb.get(cfbName);
}

std::span<const AlgorithmRow> vxAlgorithmTable()
{
    return kAlgorithms;
}

const AlgorithmRow& vxRequireAlgorithm(VXUINT32 id, VXUINT32 bits)
{
    const AlgorithmRow* alg = find(id, bits);
    VX_RAISE_IF(!alg, VX_E_CRYPTO_NO_ALGORITHM);
    VX_RAISE_IF(!alg->isAllowed(), VX_E_CRYPTO_NOT_FIPS, "!vxIsAlgorithmValid(alg)");
    VX_RAISE_IF(!alg->isAvailable(), VX_E_CRYPTO_NO_ALGORITHM);
    return *alg;
}

const EVP_MD* vxGetOpenSSLDigest(VXUINT32 id)
{
    const AlgorithmRow* alg = findFirst(id);
    const EVP_MD* digest = alg && vxIsHashAlg(id) ? alg->digest() : nullptr;
    VX_RAISE_IF(!digest, VX_E_CRYPTO_NO_ALGORITHM);
    return digest;
}

VXBuffer vxDigestOf(VXUINT32 id, VXBytes data)
{
    const EVP_MD* digest = vxGetOpenSSLDigest(id);
    VXBuffer value;
    value.resize(EVP_MD_get_size(digest));
    VX_CHECK_OPENSSL(EVP_Digest(data.data(), data.size(), value.data(), nullptr, digest, nullptr), VX_E_CRYPTO_ERROR);
    return value;
}

VXBOOL vxIsAlgorithmValid(VXUINT32 id, const VXAlg** row)
{
    if (row)
        *row = findFirst(id);
    return vxIsAlgorithmValid(id, vxIsFIPS());
}

VXBOOL vxIsAlgorithmValid(const VXCryptoAlg* alg)
{
    return vxIsAlgorithmValid(alg, vxIsFIPS());
}

VXBOOL vxIsAlgorithmValid(VXUINT32 id, bool fips)
{
    const AlgorithmRow* alg = findFirst(id);
    return alg && (!fips || (alg->flags & VX_ALG_FLAG_FIPS));
}

VXBOOL vxIsAlgorithmValid(const VXCryptoAlg* alg, bool fips)
{
    return alg && vxIsAlgorithmValid(alg->id(), fips);
}

VXCSTR vxGetCryptoAlgName(VXUINT32 id, VXUINT32 bits)
{
    const AlgorithmRow* alg = find(id, bits);
    return alg ? alg->name : nullptr;
}

VXCSTR vxGetCryptoMethodName(VXString& out, VXUINT32 method, VXUINT32 bits)
{
    if (method == VX_ENCRYPT_METHOD_TRADITIONAL)
        out = L"Traditional";
    else if (method == VX_ENCRYPT_METHOD_AE1 || method == VX_ENCRYPT_METHOD_AE2)
        out = VXString(method == VX_ENCRYPT_METHOD_AE1 ? L"AE-1 (" : L"AE-2 (") + vx_ui32tow(bits) + L"-bit)";
    else
        out = vxGetCryptoAlgName(method, bits);
    return out.c_str();
}

VXUINT32 vxGetKeySize(VXUINT32 id)
{
    return keySizesOf(id).key;
}

VXUINT32 vxGetIVSize(VXUINT32 id)
{
    return keySizesOf(id).iv;
}
