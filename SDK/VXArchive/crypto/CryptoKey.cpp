/*
 * Holds a symmetric key with its mode and IV, and wraps other AES keys with it. The constructor
 * checks the key against its table row and then takes the block and IV sizes from the cipher; the
 * IV keeps that size from then on. `wrap` and `unwrap` check their arguments and share
 * `runKeyWrap` for the OpenSSL work.
 */
#include "crypto/CryptoKey.h"

#include "crypto/IdeaCipher.h"
#include "crypto/OpenSSL.h"

#include <algorithm>

namespace {

/// What RFC 3394 adds to a key: its integrity check value.
constexpr VXUINT32 kWrapOverhead = 8;

const char* keyWrapName(VXUINT32 id)
{
    if (id == VX_ENCRYPT_METHOD_AES128)
        return "AES-128-WRAP";
    // Any id but the first two ends up as AES-256, so callers check `isAES` beforehand.
    return id == VX_ENCRYPT_METHOD_AES192 ? "AES-192-WRAP" : "AES-256-WRAP";
}

bool areRC2Variants(VXUINT32 first, VXUINT32 second)
{
    // Accepts the two ids in either order. Two equal ids fail, as smallest and largest are then
    // the same.
    return std::min(first, second) == VX_ENCRYPT_METHOD_RC2_OLD && std::max(first, second) == VX_ENCRYPT_METHOD_RC2;
}

} // namespace

CryptoKey::CryptoKey(const AlgorithmRow& alg, VXBytes key, VXUINT32 mode)
    : m_alg(&alg), m_mode(mode & VX_ENCRYPT_MODE_MASK), m_keyData(key)
{
    VX_RAISE_IF(m_mode > VX_ENCRYPT_MODE_CFB, VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(key.size() != alg.keySize(), VX_E_INVALID_PARAMETER);
    measureCipher();
}

void CryptoKey::measureCipher()
{
    VXUINT32 ivSize = IdeaCipher::kBlockSize;
    if (m_alg->source == AlgorithmSource::Builtin) {
        // Outside CBC the cipher works as a stream, so the block size of 1 turns padding off in
        // `CryptoCrypt`.
        m_blockSize = m_mode == VX_ENCRYPT_MODE_CBC ? IdeaCipher::kBlockSize : 1;
    } else {
        const EVP_CIPHER* cipher = m_alg->cipher(m_mode);
        VX_RAISE_IF(!cipher, VX_E_NOT_INITIALIZED);
        m_blockSize = EVP_CIPHER_get_block_size(cipher);
        ivSize = EVP_CIPHER_get_iv_length(cipher);
    }
    m_iv.resize(ivSize);
    m_iv.zeroMemory();
}

VXUINT32 CryptoKey::exportKey(VXBuffer& out) const
{
    out = m_keyData;
    return out.size();
}

VXUINT32 CryptoKey::importKey(VXBytes)
{
    vxRaise(VX_E_INVALID_SEQUENCE);
}

void CryptoKey::setIV(VXBytes iv)
{
    VX_RAISE_IF(iv.empty(), VX_E_INVALID_PARAMETER);
    // Built apart from `m_iv`, because `iv` may be a view of it. For a 16-byte IV, 8 given bytes
    // are followed by 8 zeros, and of 20 given bytes the last 4 are dropped.
    VXBuffer fitted;
    fitted.resize(m_iv.size());
    fitted.zeroMemory();
    std::copy_n(iv.begin(), std::min<std::size_t>(iv.size(), fitted.size()), fitted.begin());
    m_iv = std::move(fitted);
}

VXUINT32 CryptoKey::wrap(const VXCryptoKey* key, VXBuffer& out) const
{
    VX_RAISE_IF(!isAES(m_alg->id) || !key || !isAES(key->getAlgorithm()->id()), VX_E_CRYPTO_ERROR);
    out = runKeyWrap(true, key->getKeyData(), VX_E_CRYPTO_EXPORT_KEY);
    return out.size();
}

VXCryptoKeyPtr CryptoKey::unwrap(VXCryptoAlg* alg, VXBytes wrapped, VXUINT32 mode) const
{
    VX_RAISE_IF(!alg || wrapped.empty(), VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(!isAES(m_alg->id), VX_E_CRYPTO_ERROR);
    const AlgorithmRow& target = vxRequireAlgorithm(alg->id(), alg->length());
    // A 128-bit key, 16 bytes long, must arrive as 24 wrapped bytes.
    VX_RAISE_IF(wrapped.size() != target.keySize() + kWrapOverhead, VX_E_CRYPTO_IMPORT_KEY);
    return vxMake<CryptoKey>(target, runKeyWrap(false, wrapped, VX_E_CRYPTO_IMPORT_KEY), mode);
}

VXBuffer CryptoKey::runKeyWrap(VXBOOL wrapping, VXBytes input, VXUINT32 failureStatus) const
{
    const AutoClose<EVP_CIPHER, EVP_CIPHER_free> cipher(EVP_CIPHER_fetch(nullptr, keyWrapName(m_alg->id), nullptr));
    const auto context = vxOwn<EVP_CIPHER_CTX_Auto>(EVP_CIPHER_CTX_new());
    VX_CHECK_OPENSSL(EVP_CipherInit_ex2(context.get(), cipher.get(), m_keyData.data(), m_iv.data(), wrapping, nullptr),
                     failureStatus);

    VXBuffer output;
    // Marked before any bytes arrive, since unwrapping leaves a plain key here.
    output.markSecret();
    // Sized for wrapping, where 16 bytes become 24. Unwrapping 24 bytes fills just 16 of the 32
    // reserved, and the resize below cuts off the rest.
    output.resize(input.size() + kWrapOverhead);
    int size = 0;
    VX_CHECK_OPENSSL(
        EVP_CipherUpdate(context.get(), output.data(), &size, input.data(), static_cast<int>(input.size())),
        failureStatus);
    VX_CHECK_OPENSSL(size, failureStatus);
    output.resize(size);
    return output;
}

VXCryptoAlgPtr CryptoKey::switchAlgorithm(VXCryptoAlg* alg)
{
    constexpr VXUINT32 kSameInBothVariants = 40;
    VX_RAISE_IF(!alg || !areRC2Variants(m_alg->id, alg->id()), VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(alg->length() != m_alg->length || alg->length() <= kSameInBothVariants, VX_E_INVALID_PARAMETER);
    VXCryptoAlgPtr previous = getAlgorithm();
    // Key bytes, IV and block size stay as they are, which is why both algorithms must have the
    // same length.
    m_alg = &vxRequireAlgorithm(alg->id(), alg->length());
    return previous;
}
