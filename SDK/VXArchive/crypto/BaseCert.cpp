#include "crypto/BaseCert.h"

#include "crypto/AlgorithmTable.h"

#include <Arcavel/VXHash.h>

#include <algorithm>

namespace {

// NIST SP 800-131A: shorter keys may still be used on data that was protected earlier.
constexpr VXUINT32 kFIPSBitsToProtect = 2048;
constexpr VXUINT32 kFIPSBitsToProcess = 1024;

} // namespace

VXBOOL BaseCert::getBlob(VXBuffer& out, VXUINT32 selector) const
{
    out = findBlob(selector & ~VX_CERT_OPTION_REVERSED);
    if (selector & VX_CERT_OPTION_REVERSED)
        std::ranges::reverse(out);
    return !out.isEmpty();
}

VXBOOL BaseCert::getText(VXString& out, VXUINT32 selector) const
{
    out = findText(selector);
    return !out.isEmpty();
}

VXBuffer BaseCert::findBlob(VXUINT32 selector) const
{
    VXBuffer result;
    switch (selector & VX_CERT_ITEM_MASK) {
    case VX_CERT_THUMBPRINT:
        return vxDigestOf(VX_HASH_ALG_SHA1, getEncoded());
    case VX_CERT_KEY_ROLES:
        return numberBlob((isEncryptionKey() ? VX_KEY_ROLE_ENCRYPT : 0) | (isSigningKey() ? VX_KEY_ROLE_SIGN : 0));
    case VX_CERT_KEY_BITS:
        if (const VXUINT32 bits = getKeyBits())
            result = numberBlob(bits);
        break;
    case VX_CERT_PUBLIC_KEY:
        if (const PublicPrivateKeyPtr key = getPublicKey())
            key->getPublicKeyDER(result);
        break;
    case VX_CERT_PUBLIC_KEY_HASH:
        if (const PublicPrivateKeyPtr key = getPublicKey())
            key->getPublicKeyHash(result, VX_HASH_ALG_SHA1);
        break;
    }
    return result;
}

VXString BaseCert::findText(VXUINT32 selector) const
{
    const VXUINT32 item = selector & VX_CERT_ITEM_MASK;
    if (item == VX_CERT_KEY_ALGORITHM) {
        const PublicPrivateKeyPtr key = getPublicKey();
        return key ? key->getPublicKeyAlgorithmName() : L"Unknown";
    }
    if (item == VX_CERT_SUBJECT || item == VX_CERT_ISSUER)
        return {};
    return vxHexText(blob(selector & VX_CERT_OPTION_AS_NUMBER ? selector ^ VX_CERT_OPTION_REVERSED : selector));
}

VXBOOL BaseCert::hasName(VXCSTR name) const
{
    if (VXString::length(name) == 0)
        return false;
    const VXString keyId = vxKeyIdOfName(name);
    if (!keyId.isEmpty() && text(VX_CERT_KEY_ID).endsWith(keyId))
        return true;
    return std::ranges::any_of(
        std::initializer_list<VXUINT32>{VX_CERT_DISPLAY_NAME, VX_CERT_COMMON_NAME, VX_CERT_EMAIL},
        [&](VXUINT32 selector) { return text(selector).compareToIgnoreCase(name) == 0; });
}

VXBOOL BaseCert::isEqual(const VXCertificate* other) const
{
    if (!other || other->getType() != getType())
        return false;
    const VXUINT32 mine = getHashMapId();
    const VXUINT32 theirs = other->getHashMapId();
    return (mine == theirs || mine == 0 || theirs == 0) && getEncoded() == other->getEncoded();
}

VXUINT32 BaseCert::getKeyBits() const
{
    try {
        const PublicPrivateKeyPtr key = getPublicKey();
        return key ? key->getPublicKeyLength() : 0;
    } catch (const VXException& failure) {
        if (failure.getStatus() != VX_E_CRYPTO_NO_ALGORITHM)
            throw;
        return 0;
    }
}

VXUINT32 BaseCert::getFIPSFlags() const
{
    const VXUINT32 bits = getKeyBits();
    const PUBLIC_KEY_ALGORITHM algorithm = bits ? getPublicKey()->getPublicAlgorithm() : PUBLIC_KEY_NONE;
    if (algorithm == PUBLIC_KEY_ECC)
        return FLAG_CAN_FIPS_SIGN | FLAG_CAN_FIPS_VERIFY;
    if (algorithm != PUBLIC_KEY_RSA && algorithm != PUBLIC_KEY_DSA)
        return 0;
    const VXUINT32 flags = (bits >= kFIPSBitsToProtect ? FLAG_CAN_FIPS_ENCRYPT | FLAG_CAN_FIPS_SIGN : 0) |
                           (bits >= kFIPSBitsToProcess ? FLAG_CAN_FIPS_DECRYPT | FLAG_CAN_FIPS_VERIFY : 0);
    return algorithm == PUBLIC_KEY_RSA ? flags : flags & (FLAG_CAN_FIPS_SIGN | FLAG_CAN_FIPS_VERIFY);
}

VXString vxHexText(VXBytes bytes)
{
    constexpr std::wstring_view kDigits = L"0123456789ABCDEF";
    std::wstring text;
    for (const VXBYTE byte : bytes)
        text += {kDigits[byte / kDigits.size()], kDigits[byte % kDigits.size()]};
    return VXString(text);
}

VXString vxKeyIdOfName(VXCSTR name)
{
    constexpr std::size_t kShortIdDigits = 8;
    constexpr std::size_t kLongIdDigits = 16;
    VXString upper(name);
    std::wstring_view digits = upper.toUpper().view();
    for (const std::wstring_view prefix : {L"KID=", L"0X"}) {
        if (digits.starts_with(prefix))
            digits.remove_prefix(prefix.size());
    }
    const bool isKeyId = digits.size() < upper.length() &&
                         (digits.size() == kShortIdDigits || digits.size() == kLongIdDigits) &&
                         digits.find_first_not_of(L"0123456789ABCDEF") == digits.npos;
    return isKeyId ? VXString(digits) : VXString();
}
