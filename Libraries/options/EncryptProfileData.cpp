#include "options/EncryptProfileData.h"

#include "options/FieldTable.h"

#include <Arcavel/VXItemOptions.h>

#include <algorithm>

namespace {

using Profile = EncryptProfileData;

constexpr VXUINT32 kAES256Bits = 256;

constexpr NAME_CODE kMethodNames[] = {
    {"none", VX_ENCRYPT_METHOD_NONE},     {"talmex", VX_ENCRYPT_METHOD_TRADITIONAL},
    {"DES", VX_ENCRYPT_METHOD_DES},       {"3DES", VX_ENCRYPT_METHOD_3DES},
    {"3DES", VX_ENCRYPT_METHOD_3DES_112}, {"RC2", VX_ENCRYPT_METHOD_RC2},
    {"RC4", VX_ENCRYPT_METHOD_RC4},       {"AES", VX_ENCRYPT_METHOD_AES256},
    {"AES", VX_ENCRYPT_METHOD_AES192},    {"AES", VX_ENCRYPT_METHOD_AES128},
    {"AE1", VX_ENCRYPT_METHOD_AE1},       {"AE2", VX_ENCRYPT_METHOD_AE2},
    {"CAST5", VX_ENCRYPT_METHOD_CAST5},   {"IDEA", VX_ENCRYPT_METHOD_IDEA},
};

/// A method that shares its name with a longer one, from which the file tells it by the key length alone.
struct ShorterMethod {
    VXUINT32 named;
    VXUINT32 keyLength;
    VXUINT32 method;
};

constexpr ShorterMethod kShorterMethods[] = {
    {VX_ENCRYPT_METHOD_3DES, 112, VX_ENCRYPT_METHOD_3DES_112},
    {VX_ENCRYPT_METHOD_AES256, 128, VX_ENCRYPT_METHOD_AES128},
    {VX_ENCRYPT_METHOD_AES256, 192, VX_ENCRYPT_METHOD_AES192},
};

/// A length left over from another method must not make the next load choose a different cipher.
VXUINT32 storedKeyLength(const Profile& profile)
{
    for (const ShorterMethod& shorter : kShorterMethods) {
        if (profile.algorithm == shorter.method)
            return shorter.keyLength;
        if (profile.algorithm == shorter.named && profile.keyLength == shorter.keyLength)
            return 0;
    }
    return profile.keyLength;
}

void setKeyLength(Profile& profile, VXUINT64 length)
{
    profile.keyLength = static_cast<VXUINT32>(length);
}

constexpr codec::Number kHex16{.base = 16, .mask = VXUINT16_MAX};

constexpr FieldTable kFields{
    FixedField{"name", Profile::kName},
    FixedField{"description", "{1541-default}"},
    Field("alg", Accessors{&Profile::algorithm, &Profile::setAlgorithm}, codec::Keyword{kMethodNames}),
    Field("length", Accessors{storedKeyLength, setKeyLength}, codec::kDecimal),
    Field("flags", &Profile::flags, codec::kHex),
    Field("options", &Profile::options, codec::Number{.base = 16, .mask = ~Profile::kCompatibilityOptions}),
    Field("smart_card", &Profile::options, codec::Bit{VX_ENCRYPT_FLAG_SMARTCARD}),
    Field("win2k", &Profile::options, codec::Bit{VX_ENCRYPT_FLAG_WIN2000}),
    Field("strict_flags", &Profile::strictFlags, codec::kHex, VX_STRICT_ALL),
    Field("crl_flags", &Profile::crlFlags, codec::kHex, Profile::kDefaultCrlFlags),
    Field("personal_filter_issuer", &Profile::filterIssuer, codec::kScrambled)
        .keptOnReset()
        .whenMissing(nullptr)
        .removedWhenEmpty(),
    Field("personal_filter_subject", &Profile::filterSubject, codec::kScrambled)
        .keptOnReset()
        .whenMissing(nullptr)
        .removedWhenEmpty(),
    Field("enforce_pwd", &Profile::enforceRules, codec::Bit{1}, true),
    Field("min_pwd_len", &Profile::minLength, codec::kDecimal, Profile::kDefaultMinLength),
    Field("max_pwd_len", &Profile::maxLength, codec::kDecimal, Profile::kDefaultMaxLength)
        .whenMissing(VX_MAX_PASSPHRASE_LENGTH),
    Field("min_pwd_ucase", &Profile::minUpper, codec::kDecimal),
    Field("min_pwd_lcase", &Profile::minLower, codec::kDecimal),
    Field("min_pwd_digit", &Profile::minDigits, codec::kDecimal),
    Field("min_pwd_symbol", &Profile::minSymbols, codec::kDecimal),
    Field("pwd_ucase_opt", &Profile::upperOptions, kHex16),
    Field("pwd_lcase_opt", &Profile::lowerOptions, kHex16),
    Field("pwd_digit_opt", &Profile::digitOptions, kHex16),
    Field("pwd_symbol_opt", &Profile::symbolOptions, kHex16),
    Field("max_pwd_repeat", &Profile::maxRepeat, codec::kDecimal),
    Field("passphrase", &Profile::passphrase, codec::Masked{}).keptOnReset(),
    Field("key_passphrase", &Profile::keyPassphrase, codec::Masked{}).keptOnReset(),
};

} // namespace

EncryptProfileData::EncryptProfileData(VX_OPTION_TYPE type, bool openPGP)
    : optionType(type), isOpenPGP(openPGP),
      recipient(VX_SEARCH_MY | VX_SEARCH_ADDRESSBOOK,
                openPGP ? CertificateReference::Accepts::OpenPGP : CertificateReference::Accepts::Any)
{
    reset();
}

void EncryptProfileData::reset()
{
    kFields.reset(*this);
    recipient.clear();
    resetEncryption();
}

void EncryptProfileData::resetEncryption()
{
    if (optionType == VX_OPTION_TYPE_CLI) {
        setAlgorithm(VX_ENCRYPT_METHOD_TRADITIONAL);
        keyLength = 0;
        options = kCompatibilityOptions;
    } else {
        useDefaultStrongCipher();
        options = kCompatibilityOptions | VX_ENCRYPT_FLAG_KEY_KINDS;
    }
}

void EncryptProfileData::setAlgorithm(VXUINT32 method)
{
    algorithm = method;
    if (isOpenPGP && method == VX_ENCRYPT_METHOD_TRADITIONAL)
        algorithm = VX_ENCRYPT_METHOD_AES256;
}

void EncryptProfileData::useDefaultStrongCipher()
{
    algorithm = VX_ENCRYPT_METHOD_AES256;
    keyLength = kAES256Bits;
}

void EncryptProfileData::loadXML(const VXXMLElement& element)
{
    reset();
    kFields.load(*this, element);
    settleLoadedCipher();
    settleLoadedRules();
    recipient.loadXML(element, CertificateReference::Duplicates::LastWins);
}

void EncryptProfileData::settleLoadedCipher()
{
    for (const ShorterMethod& shorter : kShorterMethods) {
        if (algorithm == shorter.named && keyLength == shorter.keyLength)
            algorithm = shorter.method;
    }
    if (algorithm == VX_ENCRYPT_METHOD_AES256 && keyLength == 0)
        keyLength = kAES256Bits;

    options &= kVariantByte | VX_ENCRYPT_FLAG_KEY_KINDS;
    if (algorithm == VX_ENCRYPT_METHOD_TRADITIONAL)
        options &= ~VX_ENCRYPT_FLAG_KEY_KINDS;
    if (isOpenPGP && optionType != VX_OPTION_TYPE_CLI && !(options & VX_ENCRYPT_FLAG_KEY_KINDS))
        options |= VX_ENCRYPT_FLAG_PASSWORD;
}

void EncryptProfileData::settleLoadedRules()
{
    minLength = std::clamp<VXUINT32>(minLength, 1, VX_MAX_PASSPHRASE_LENGTH);
    maxLength = std::clamp(maxLength, minLength, VX_MAX_PASSPHRASE_LENGTH);
    minLength = std::max(minLength, minUpper + minLower + minDigits + minSymbols);
}

void EncryptProfileData::saveXML(VXXMLElement& element, VXUINT32 saveFlags) const
{
    kFields.save(*this, element);
    recipient.saveXML(element, saveFlags);
}

void EncryptProfileData::initOptions(CertificateSource& source, VXItemOptions& item)
{
    if (algorithm > VX_ENCRYPT_METHOD_TRADITIONAL) {
        if (!(options & VX_ENCRYPT_FLAG_CERTIFICATE)) {
            item.setRecipientList(nullptr);
        } else if (VXCertificate* const certificate = recipient.get(source)) {
            item.setRecipientList(vxCreateCertificateStore(source.session(), VX_STORE_MEMORY));
            item.addRecipient(certificate, VX_STORE_ADD_NEWER);
        }
    }
    item.setEncryptMethod(method(), keyLength, options);
}
