#include "crypto/KeyDerivation.h"

#include "crypto/AlgorithmTable.h"
#include "crypto/OpenSSL.h"

#include <Arcavel/VXHash.h>

namespace {

constexpr std::size_t kLeastSaltSize = 8;
constexpr VXUINT32 kPadSize = 64;
constexpr VXBYTE kPads[] = {0x36, 0x5C};

VXSimpleSecureBuffer expandDigest(VXUINT32 hashAlg, const VXBuffer& value)
{
    VXSimpleSecureBuffer expanded;
    VXSimpleSecureBuffer block;
    block.allocate(kPadSize);
    for (const VXBYTE pad : kPads) {
        for (VXUINT32 i = 0; i < kPadSize; ++i)
            block.data()[i] = value[i] ^ pad;
        VXBuffer half = vxDigestOf(hashAlg, block);
        half.markSecret();
        expanded.appendData(half);
    }
    return expanded;
}

} // namespace

void vxRunPBKDF2(VXMutableBytes out, VXBytes password, const VXKeyDerivation& derivation)
{
    const auto& [salt, iterations, hashAlg] = derivation;
    VX_RAISE_IF(salt.size() < kLeastSaltSize || iterations < 1 || iterations > INT_MAX, VX_E_INVALID_PARAMETER);
    const EVP_MD* digest = vxGetOpenSSLDigest(vxRequireAlgorithm(hashAlg, 0).id);
    VX_CHECK_OPENSSL(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                                       static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                                       static_cast<int>(iterations), digest, static_cast<int>(out.size()), out.data()),
                     VX_E_CRYPTO_ERROR);
}

void vxDeriveKeyFromHash(VXMutableBytes key, VXHash& hash, VXBOOL expand)
{
    VXSimpleSecureBuffer source;
    hash.getHashValue(source);
    if (expand || source.size() < key.size())
        source = expandDigest(hash.getAlgorithmID(), source);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = source[i % source.size()];
}
