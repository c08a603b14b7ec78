// The options for ciphers and passphrases.

#include "BREVIKC/options/ListFile.h"
#include "BREVIKC/options/handlers/Families.h"

#include <algorithm>
#include <cstring>

namespace {

/// The other values of the table are key lengths.
enum CipherName : VXUINT32 {
    kTraditional,
    kTripleDes,
    kAes,
    kAe2,
    kCast,
    kIdea,
    kOnlyReadable
};

// The names that cannot be written are listed so that abbreviations keep their meaning.
constexpr Keyword kCipherWords[] = {
    {"TRADITIONAL", kTraditional},
    {"3DES", kTripleDes},
    {"AES", kAes},
    {"AE2", kAe2},
    {"CAST", kCast},
    {"IDEA", kIdea},
    {"128", 128},
    {"168", 168},
    {"192", 192},
    {"256", 256},
    {"DES", kOnlyReadable},
    {"RC2", kOnlyReadable},
    {"RC4", kOnlyReadable},
    {"40", kOnlyReadable},
    {"56", kOnlyReadable},
    {"64", kOnlyReadable},
    {"112", kOnlyReadable},
};

enum class Formats {
    zip,
    openPGP,
    both
};

struct Cipher {
    CipherName name;
    VXUINT32 keyLength;
    VX_ENCRYPT_METHOD method;
    Formats formats;
};

/// The first of each name is the one meant when no length is given.
constexpr Cipher kCiphers[] = {
    {kTraditional, 0, VX_ENCRYPT_METHOD_TRADITIONAL, Formats::zip},
    {kTripleDes, 168, VX_ENCRYPT_METHOD_3DES, Formats::both},
    {kAes, 256, VX_ENCRYPT_METHOD_AES256, Formats::both},
    {kAes, 192, VX_ENCRYPT_METHOD_AES192, Formats::both},
    {kAes, 128, VX_ENCRYPT_METHOD_AES128, Formats::both},
    {kAe2, 256, VX_ENCRYPT_METHOD_AE2, Formats::zip},
    {kCast, 128, VX_ENCRYPT_METHOD_CAST5, Formats::openPGP},
    {kIdea, 128, VX_ENCRYPT_METHOD_IDEA, Formats::openPGP},
};

constexpr Keyword kCryptOptions[] = {
    {"SMARTCARD", VX_ENCRYPT_FLAG_SMARTCARD, "+-"},
    {"WIN2000", VX_ENCRYPT_FLAG_WIN2000, "+-"},
};

constexpr Keyword kDirectoryWords[] = {{"NORMAL", false}, {"ENCRYPT", true, "+-"}};

VXUINT32 findCipher(const char* value, Formats format, const Cipher*& cipher)
{
    VXUINT32 name = kAes;
    VXUINT32 keyLength = 0;
    for (const std::string_view element : splitList(value)) {
        VXUINT32 word = 0;
        if (const VXUINT32 status = vxSearchOption(element, kCipherWords, word))
            return status;
        if (word == kOnlyReadable)
            return ERR_UNKNOWN_SUB_OPTION;
        (word < kOnlyReadable ? name : keyLength) = word;
    }

    cipher = std::ranges::find_if(kCiphers, [&](const Cipher& each) {
        return each.name == name && (keyLength == 0 || each.keyLength == keyLength) &&
               (each.formats == format || each.formats == Formats::both);
    });
    if (cipher == std::end(kCiphers))
        return ERR_UNKNOWN_SUB_OPTION;
    return 0;
}

VXUINT32 chooseCipher(ZipOptions& options, const char* value)
{
    const Cipher* cipher = nullptr;
    if (const VXUINT32 status =
            findCipher(value ? value : "AES", options.isPGP() ? Formats::openPGP : Formats::zip, cipher))
        return status;

    const ProfileIds& ids = options.profileIds();
    const bool differs = options.getOptInt32(ids.algorithm) != cipher->method ||
                         (cipher->keyLength != 0 && options.getOptInt32(ids.keyLength) != cipher->keyLength);
    if (policyAllows(OPT_CRYPTALGORITHM, options.isLocked(VX_LOCK_ENCRYPT_ALGORITHM), differs)) {
        options.setOptInt32(ids.algorithm, cipher->method);
        if (cipher->keyLength != 0)
            options.setOptInt32(ids.keyLength, cipher->keyLength);
    }
    if (!options.isLocked(VX_LOCK_ENCRYPT))
        options.switchOpt(ids.algorithm, true);
    return 0;
}

VXUINT32 chooseDefaultCipher(ZipOptions& options, const char*)
{
    // The kinds of key go back to their defaults with the cipher, and have a lock of their own.
    const ProfileIds& ids = options.profileIds();
    const VXUINT32 keyKinds = options.getOptInt32(ids.encryptOptions);
    options.resetOpt(ids.algorithm);
    if (options.isLocked(VX_LOCK_ENCRYPT_OPTIONS))
        options.setOptInt32(ids.encryptOptions, keyKinds);
    return 0;
}

VXUINT32 chooseCryptOptions(ZipOptions& options, const char* value)
{
    VXUINT32 bits = options.getOptInt32(VX_OPT_ENCRYPT_OPTIONS);
    if (const VXUINT32 status = combineKeywords(value, kCryptOptions, bits))
        return status;
    for (const auto& [id, bit] : {std::pair(VX_OPT_ENCRYPT_SMART_CARD, VX_ENCRYPT_FLAG_SMARTCARD),
                                  std::pair(VX_OPT_ENCRYPT_WIN2K, VX_ENCRYPT_FLAG_WIN2000)})
        storeUnlessLocked(options, OPT_CRYPTOPTIONS, options.isOptLocked(id), id, (bits & bit) != 0);
    return 0;
}

VXUINT32 encryptDirectory(ZipOptions& options, const char* value)
{
    VXUINT32 encrypts = true;
    if (const VXUINT32 status = value ? combineKeywords(value, kDirectoryWords, encrypts) : 0)
        return status;
    const bool differs = options.isOptOn(VX_OPT_ENCRYPT_DIRECTORY) != (encrypts != 0);
    if (policyAllows(OPT_CD, options.isLocked(VX_LOCK_ENCRYPT_DIRECTORY), differs)) {
        options.setOptInt32(VX_OPT_COMPRESS_DIRECTORY, encrypts);
        options.setOptInt32(VX_OPT_ENCRYPT_DIRECTORY, encrypts);
    }
    return 0;
}

VXSimpleSecureBuffer secretOf(const char* text)
{
    return VXSimpleSecureBuffer(vxBytes(text, std::strlen(text)));
}

/// The value itself, or the last line of the list file that it names.
VXSimpleSecureBuffer readPassphrase(const ZipOptions& options, OptionId option, const char* value, bool report)
{
    const auto file = listFileOf(options, value);
    if (!file)
        return secretOf(value);
    VXSimpleSecureBuffer passphrase;
    readListFile(*file, option, report, [&](const char* line) { passphrase = secretOf(line); });
    return passphrase;
}

void storePassphrase(ZipOptions& options, VX_OPTION_ID id, VXSimpleSecureBuffer passphrase)
{
    options.optionData->setObject(id, static_cast<VXBuffer*>(&passphrase));
}

void holdPassword(ZipOptions& options, const VXSimpleSecureBuffer& password)
{
    options.password = password;
    storePassphrase(options, VX_OPT_PASSPHRASE, password);
    options.passwordGiven = false;
    options.setOptInt32(VX_OPT_ASK_PASSPHRASE, false);
}

VXUINT32 usePassword(ZipOptions& options, const char* value)
{
    const ProfileIds& ids = options.profileIds();
    if (!policyAllowsKeyKind(options, OPT_PASSWORD, ids.withPassphrase))
        return 0;
    if (!options.isLocked(VX_LOCK_ENCRYPT_OPTIONS)) {
        options.setOptInt32(ids.withPassphrase, true);
        options.switchOpt(ids.algorithm, true);
        if (options.getOptInt32(ids.algorithm) == VX_ENCRYPT_METHOD_NONE)
            options.setOptInt32(ids.algorithm, VX_ENCRYPT_METHOD_TRADITIONAL);
    }

    if (!value)
        return options.password.isEmpty()
                   ? setBoth<&ZipOptions::passwordGiven, VX_OPT_ASK_PASSPHRASE, true>(options, value)
                   : 0;
    if (!*value)
        return ERR_UNKNOWN_SUB_OPTION;
    if (!listFileOf(options, value) && std::strlen(value) > VX_MAX_PASSPHRASE_LENGTH)
        return ERR_SUB_OPTION_TOO_LONG;
    holdPassword(options, readPassphrase(options, OPT_PASSWORD, value, true));
    return 0;
}

VXUINT32 useNoPassword(ZipOptions& options, const char*)
{
    const ProfileIds& ids = options.profileIds();
    dropKeyKind(options, ids.withPassphrase,
                options.isOptOn(ids.toRecipients) || options.isOptionSpecified(OPT_RECIPIENT));
    holdPassword(options, {});
    return 0;
}

/// The configuration gets the value as it was typed, so that a list file is read anew by every run.
VXUINT32 useKeyPassphrase(ZipOptions& options, const char* value)
{
    options.keyPassphrase = readPassphrase(options, OPT_KEYPASSPHRASE, value, true);
    storePassphrase(options, VX_OPT_KEY_PASSPHRASE, secretOf(value));
    return 0;
}

VXUINT32 useNoKeyPassphrase(ZipOptions& options, const char*)
{
    options.keyPassphrase.cleanseAndRelease();
    options.resetOpt(VX_OPT_KEY_PASSPHRASE);
    return 0;
}

VXSimpleSecureBuffer configuredPassphrase(const ZipOptions& options, OptionId option, VX_OPTION_ID id)
{
    const auto* stored = options.getOptObject<VXBuffer>(id);
    if (!stored)
        return {};
    VXSimpleSecureBuffer text(stored->bytes());
    text.appendData("", 1);
    return readPassphrase(options, option, text.chars(), false);
}

VXUINT32 chooseFIPSMode(ZipOptions& options, VXUINT32 mode)
{
    const bool locked = options.isLocked(VX_LOCK_FIPS_MODE) || options.isOptLocked(VX_OPT_FIPS_MODE);
    storeUnlessLocked(options, OPT_FIPSMODE, locked, VX_OPT_FIPS_MODE, mode);
    return 0;
}

VXUINT32 useFIPSMode(ZipOptions& options, const char* value)
{
    constexpr Keyword kModes[] = {{"DISABLED", VX_FIPS_MODE_OFF}, {"ENABLED", VX_FIPS_MODE_ON}};
    VXUINT32 mode = VX_FIPS_MODE_ON;
    const VXUINT32 status = readKeyword(value, kModes, mode);
    return status != 0 ? status : chooseFIPSMode(options, mode);
}

VXUINT32 useDefaultFIPSMode(ZipOptions& options, const char*)
{
    return chooseFIPSMode(options, vxGetDefaultFIPS());
}

constexpr OptionEntry kEntries[] = {
    {OPT_CD, encryptDirectory,
     unlessLocked<VX_LOCK_ENCRYPT_DIRECTORY, restore<VX_OPT_COMPRESS_DIRECTORY, VX_OPT_ENCRYPT_DIRECTORY>>},
    {OPT_CRYPTALGORITHM, chooseCipher, unlessLocked<VX_LOCK_ENCRYPT_ALGORITHM, chooseDefaultCipher>},
    {OPT_CRYPTOPTIONS, required<chooseCryptOptions>, restore<VX_OPT_ENCRYPT_SMART_CARD, VX_OPT_ENCRYPT_WIN2K>},
    {OPT_FIPSMODE, useFIPSMode, useDefaultFIPSMode},
    {OPT_KEYPASSPHRASE, required<useKeyPassphrase>, useNoKeyPassphrase},
    {OPT_PASSWORD, usePassword, useNoPassword},
};

} // namespace

constinit const OptionFamily kEncryptionOptions = kEntries;

void loadConfiguredPassphrases(ZipOptions& options)
{
    options.password = configuredPassphrase(options, OPT_PASSWORD, VX_OPT_PASSPHRASE);
    options.keyPassphrase = configuredPassphrase(options, OPT_KEYPASSPHRASE, VX_OPT_KEY_PASSPHRASE);
}
