// Which id reaches which field of the common option set, with its default and its status rules.

#include "options/BuiltInEntries.h"
#include "options/CommonOptionData.h"

#include <algorithm>

namespace {

using Create = CreateProfileData;
using Encrypt = EncryptProfileData;
using Extract = ExtractProfileData;
using Sign = SignProfileData;

/// A number whose two bits are kept at other places of a flag word.
void defineBitPair(OptionTable& table, VXUINT32 id, VXUINT32& word, BitMapping first, BitMapping second)
{
    const auto read = [=, &word] { return mapBits(VXUINT32{0}, word, {first, second}); };
    const auto write = [=, &word](VXUINT32 value) {
        word = mapBits(word, value, {{first.to, first.from}, {second.to, second.from}});
    };
    table.add<VXUINT32>(id, read, write).defaultsTo(0);
}

/// A VX_CASE_MODE. The two conversions exclude each other, and share the bit that extends them to the full path.
void defineCaseMode(OptionTable& table, VXUINT32 id, FlagBits own, FlagBits opposite, FlagBits fullPath)
{
    const auto read = [=] {
        if (!own.isSet())
            return VX_CASE_MODE_OFF;
        return fullPath.isSet() ? VX_CASE_MODE_FULL : VX_CASE_MODE_ARCHIVE;
    };
    const auto write = [=](VXUINT32 mode) {
        own.set(mode != VX_CASE_MODE_OFF);
        fullPath.set(mode == VX_CASE_MODE_FULL);
        if (mode != VX_CASE_MODE_OFF)
            opposite.set(false);
    };
    table.add<VXUINT32>(id, read, write).defaultsTo(VX_CASE_MODE_OFF).onWhenSet();
}

/// A passphrase length, for which 0 stands for the default.
void defineLength(OptionTable& table, VXUINT32 id, VXUINT32& field, VXUINT32 defaultLength)
{
    table.number(id, field).defaultsTo(defaultLength).writtenBy([=, &field](VXUINT32 length) {
        field = length == 0 ? defaultLength : std::min(length, VX_MAX_PASSPHRASE_LENGTH);
    });
}

struct RuleIds {
    VXUINT32 strict;
    VXUINT32 checkRevocation;
    VXUINT32 strictFlags;
    VXUINT32 filterIssuer;
    VXUINT32 filterSubject;
};

void defineCertificateRules(OptionTable& table, const RuleIds& ids, CertificateRules& rules)
{
    table.flag(ids.strict, {rules.flags, CertificateRules::kStrict}).defaultsTo(false);
    table.flag(ids.checkRevocation, {rules.flags, CertificateRules::kCheckRevocation}).defaultsTo(false);
    table.number(ids.strictFlags, rules.strictFlags).defaultsTo(VX_STRICT_ALL);
    table.text(ids.filterIssuer, rules.filterIssuer).defaultsTo(nullptr);
    table.text(ids.filterSubject, rules.filterSubject).defaultsTo(nullptr);
}

/// A switch that has no default, and that `setStatus` turns on and off.
Option<VXUINT32>& defineStatusSwitch(OptionTable& table, VXUINT32 id, FlagBits bits)
{
    return table.flag(id, bits).switchedBy(bits);
}

VXItemFilterPtr emptied(VXItemFilterPtr filter)
{
    if (filter)
        filter->reset();
    return filter;
}

} // namespace

void CommonOptionData::defineCreationSwitches()
{
    m_table.flag(VX_OPT_LEGACY_COMPATIBLE, creationFlag(Create::kLegacyCompatible)).defaultsTo(false);
    m_table.flag(VX_OPT_RECURSE, creationFlag(Create::kRecurse)).defaultsTo(m_type == VX_OPTION_TYPE_GUI);
    m_table.flag(VX_OPT_STORE_FOLDERS, creationFlag(Create::kStoreFolders)).defaultsTo(true);
    m_table.flag(VX_OPT_UTF8_NAMES, creationFlag(Create::kUtf8Names)).defaultsTo(true);
    m_table.flag(VX_OPT_ADD_EXTENDED_ATTRIBUTES, creationFlag(Create::kExtendedAttributes)).defaultsTo(true);
    m_table.flag(VX_OPT_COMPRESS_DIRECTORY, creationFlag(Create::kCompressDirectory)).defaultsTo(false);
    m_table.flag(VX_OPT_ENCRYPT_DIRECTORY, creationFlag(Create::kEncryptDirectory))
        .defaultsTo(false)
        .writtenBy([this](VXUINT32 on) { setEncryptDirectory(on != 0); });
    m_table.flag(VX_OPT_FORCE_SPAN, creationFlag(Create::kForceSpan)).defaultsTo(false);
    m_table.flag(VX_OPT_MOVE, creationFlag(Create::kMove)).defaultsTo(false);
    m_table.flag(VX_OPT_MOVE_ENCRYPTED, creationFlag(Create::kMoveEncrypted)).defaultsTo(false);
    defineStatusSwitch(m_table, VX_OPT_GUI_CREATE_SWITCH, creationFlag(Create::kGuiSwitch));
    defineStatusSwitch(m_table, VX_OPT_PGP_ARMOR, creationFlag(Create::kArmor));
}

void CommonOptionData::setEncryptDirectory(bool on)
{
    creationFlag(Create::kEncryptDirectory).set(on);
    if (!on)
        return;
    if (m_encrypt.algorithm <= VX_ENCRYPT_METHOD_TRADITIONAL)
        m_encrypt.algorithm = VX_ENCRYPT_METHOD_AES256;
    creationFlag(Create::kLegacyCompatible).set(false);
}

void CommonOptionData::defineCreationValues()
{
    m_table.number(VX_OPT_ADD_MODE, m_create.mode).defaultsTo(VX_ADD_MODE_ALL);
    m_table.number(VX_OPT_ARCHIVE_DATE, m_create.archiveDate).defaultsTo(VX_ARCHIVE_DATE_NONE);
    m_table.number(VX_OPT_ADD_ATTRIBUTE_ADD, m_create.attributeAdd).defaultsTo(0);
    m_table.number(VX_OPT_ADD_ATTRIBUTE_MASK, m_create.attributeMask).defaultsTo(VXUINT32_MAX);
    m_table.number(VX_OPT_DISK_FORMAT, m_create.diskFormat).defaultsTo(VX_DISK_FMT_NONE);
    m_table.number(VX_OPT_ADD_EOL, m_create.eol).defaultsTo(VX_EOL_NONE);
    m_table.number(VX_OPT_NAME_CONVERT, m_create.nameConvert).defaultsTo(VX_NAME_CONVERT_NONE);
    m_table.number(VX_OPT_ADD_OVERWRITE, m_create.overwrite).defaultsTo(m_create.defaultOverwrite());
    m_table.number(VX_OPT_ARCHIVE_EACH_OVERWRITE, m_create.archiveEachOverwrite).defaultsTo(VX_OVERWRITE_INCREMENT);
    m_table.number(VX_OPT_PATH_STORAGE, m_create.pathStorage).defaultsTo(m_create.defaultPathStorage());
    m_table.number(VX_OPT_OPEN_WRITE, m_create.openWrite, Create::kOpenWriteMask).defaultsTo(VX_OPEN_WRITE_NEVER);
    m_table.boolean(VX_OPT_ADD_ALT_STREAMS, m_create.altStream).defaultsTo(false);
    m_table.number64(VX_OPT_SEGMENT_SIZE, m_create.segmentSize).defaultsTo(VX_SEGMENT_SIZE_AUTO);
    defineBitPair(m_table, VX_OPT_LINKS, m_create.flags, {Create::kSymbolicLinks, VX_FILE_TYPE_SYMBOLIC_LINK},
                  {Create::kHardLinks, VX_FILE_TYPE_HARD_LINK});
    m_table.computed<VXUINT32>(VX_OPT_ADD_FILE_FLAGS, [this] { return m_create.getAddFileFlags(); });
}

void CommonOptionData::defineCreationObjects()
{
    m_table.object(VX_OPT_COMPRESS_PROFILE, m_create.compressProfile)
        .restoredBy([this] { m_create.compressProfile = m_defaultCompressProfile; })
        .writtenBy([this](void* profile) {
            if (profile)
                m_create.compressProfile = static_cast<VXCompressProfile*>(profile);
        });
    m_table.object(VX_OPT_ASCII_FILTER, m_create.asciiFilter).restoredBy([this] {
        m_create.asciiFilter = emptied(findFilter(kAsciiFilterName, VX_FILTER_TYPE_ASCII));
    });
    m_table.object(VX_OPT_BINARY_FILTER, m_create.binaryFilter).restoredBy([this] {
        m_create.binaryFilter = emptied(findFilter(kBinaryFilterName, VX_FILTER_TYPE_BINARY));
    });
    m_table.object(VX_OPT_ADD_SELECT_FILTER, m_create.selectFilter).restoredBy([this] {
        m_create.selectFilter = findFilter(kStandardFilterName, VX_FILTER_TYPE_ADD);
    });
    m_table.computed<void*>(VX_OPT_ADD_FILE_FILTER, [this] { return m_create.getAddFileFilter(); }).onWhenSet();
}

void CommonOptionData::defineCipher(VXUINT32 algorithmId, VXUINT32 keyLengthId, EncryptProfileData& profile)
{
    const FlagBits encrypting = creationFlag(Create::kEncrypt);
    auto& algorithm = m_table.number(algorithmId, profile.algorithm).switchedBy(encrypting);
    algorithm.restoredBy([&profile] { profile.resetEncryption(); });
    algorithm.writtenBy([&profile](VXUINT32 method) { profile.setAlgorithm(method); });
    m_table.number(keyLengthId, profile.keyLength).onWhile(encrypting);
}

void CommonOptionData::defineKeyKinds(VXUINT32 passphraseId, VXUINT32 recipientsId, EncryptProfileData& profile)
{
    m_table.flag(passphraseId, {profile.options, VX_ENCRYPT_FLAG_PASSWORD}).defaultsTo(true);
    m_table.flag(recipientsId, {profile.options, VX_ENCRYPT_FLAG_CERTIFICATE}).restoresTo(m_type == VX_OPTION_TYPE_GUI);
}

void CommonOptionData::defineCertificate(VXUINT32 id, CertificateReference& reference)
{
    const auto read = [this, &reference] { return reference.get(m_source); };
    const auto write = [&reference](void* certificate) { reference.set(static_cast<VXCertificate*>(certificate)); };
    m_table.add<void*>(id, read, write).defaultsTo(nullptr).onWhenSet();
}

void CommonOptionData::definePassphrase(VXUINT32 id, MaskedBytes& passphrase)
{
    const auto read = [this, &passphrase]() -> VXBuffer* {
        passphrase.reveal(m_revealedPassphrase);
        return m_revealedPassphrase.isEmpty() ? nullptr : &m_revealedPassphrase;
    };
    const auto write = [&passphrase](void* buffer) {
        passphrase.assign(buffer ? static_cast<const VXBuffer*>(buffer)->bytes() : VXBytes());
    };
    m_table.add<void*>(id, read, write).defaultsTo(nullptr).onWhenSet();
}

void CommonOptionData::defineEncryption()
{
    const FlagBits encrypting = creationFlag(Create::kEncrypt);
    defineStatusSwitch(m_table, VX_OPT_ENCRYPT, encrypting).reportsDefaultAt(false).writtenBy([this](VXUINT32 on) {
        for (Encrypt* profile : {&m_encrypt, &m_encryptPGP})
            profile->options = withBits(profile->options, Encrypt::kOptionRequired, on != 0);
    });
    defineCipher(VX_OPT_ENCRYPT_ALGORITHM, VX_OPT_ENCRYPT_KEY_LENGTH, m_encrypt);
    m_table.number(VX_OPT_ENCRYPT_OPTIONS, m_encrypt.options).onWhile(encrypting).restoredBy([this] {
        m_encrypt.options |= Encrypt::kCompatibilityOptions;
    });
    defineKeyKinds(VX_OPT_ENCRYPT_WITH_PASSPHRASE, VX_OPT_ENCRYPT_TO_RECIPIENTS, m_encrypt);
    m_table.flag(VX_OPT_ENCRYPT_SMART_CARD, {m_encrypt.options, VX_ENCRYPT_FLAG_SMARTCARD}).defaultsTo(true);
    m_table.flag(VX_OPT_ENCRYPT_WIN2K, {m_encrypt.options, VX_ENCRYPT_FLAG_WIN2000}).defaultsTo(true);
    m_table.number(VX_OPT_CRL_FLAGS, m_encrypt.crlFlags).defaultsTo(Encrypt::kDefaultCrlFlags);
    defineCertificateRules(m_table,
                           {VX_OPT_ENCRYPT_STRICT, VX_OPT_ENCRYPT_CHECK_CRL, VX_OPT_ENCRYPT_STRICT_FLAGS,
                            VX_OPT_ENCRYPT_FILTER_ISSUER, VX_OPT_ENCRYPT_FILTER_SUBJECT},
                           m_encrypt);
    defineCertificate(VX_OPT_RECIPIENT_CERTIFICATE, m_encrypt.recipient);
    definePassphrase(VX_OPT_PASSPHRASE, m_encrypt.passphrase);
    definePassphrase(VX_OPT_KEY_PASSPHRASE, m_encrypt.keyPassphrase);
}

void CommonOptionData::defineOpenPGPEncryption()
{
    defineCipher(VX_OPT_PGP_ENCRYPT_ALGORITHM, VX_OPT_PGP_ENCRYPT_KEY_LENGTH, m_encryptPGP);
    m_table.number(VX_OPT_PGP_ENCRYPT_OPTIONS, m_encryptPGP.options, Encrypt::kKeyKindByte)
        .onWhile(creationFlag(Create::kEncrypt))
        .statusAppliedBy([this](VXUINT32, VXUINT32) { m_encryptPGP.options &= Encrypt::kKeyKindByte; });
    defineKeyKinds(VX_OPT_PGP_ENCRYPT_WITH_PASSPHRASE, VX_OPT_PGP_ENCRYPT_TO_RECIPIENTS, m_encryptPGP);
    defineCertificate(VX_OPT_PGP_RECIPIENT_CERTIFICATE, m_encryptPGP.recipient);
}

void CommonOptionData::definePassphraseRules()
{
    m_table.boolean(VX_OPT_PASSPHRASE_ENFORCE, m_encrypt.enforceRules).restoresTo(true);
    defineLength(m_table, VX_OPT_PASSPHRASE_MIN_LENGTH, m_encrypt.minLength, Encrypt::kDefaultMinLength);
    defineLength(m_table, VX_OPT_PASSPHRASE_MAX_LENGTH, m_encrypt.maxLength, Encrypt::kDefaultMaxLength);
    m_table.number(VX_OPT_PASSPHRASE_MIN_UPPER, m_encrypt.minUpper).defaultsTo(0);
    m_table.number(VX_OPT_PASSPHRASE_MIN_LOWER, m_encrypt.minLower).defaultsTo(0);
    m_table.number(VX_OPT_PASSPHRASE_MIN_DIGITS, m_encrypt.minDigits).defaultsTo(0);
    m_table.number(VX_OPT_PASSPHRASE_MIN_SYMBOLS, m_encrypt.minSymbols).defaultsTo(0);
    m_table.number(VX_OPT_PASSPHRASE_UPPER_OPTIONS, m_encrypt.upperOptions).defaultsTo(0);
    m_table.number(VX_OPT_PASSPHRASE_LOWER_OPTIONS, m_encrypt.lowerOptions).defaultsTo(0);
    m_table.number(VX_OPT_PASSPHRASE_DIGIT_OPTIONS, m_encrypt.digitOptions).defaultsTo(0);
    m_table.number(VX_OPT_PASSPHRASE_SYMBOL_OPTIONS, m_encrypt.symbolOptions).defaultsTo(0);
    m_table.number(VX_OPT_PASSPHRASE_MAX_REPEAT, m_encrypt.maxRepeat).defaultsTo(0);
}

void CommonOptionData::defineSigning()
{
    const FlagBits signing = creationFlag(Create::kSign);
    defineStatusSwitch(m_table, VX_OPT_SIGN, signing).reportsDefaultAt(false);
    m_table.number(VX_OPT_SIGN_METHODS, m_sign.methods).defaultsTo(Sign::kDefaultMethods).switchedBy(signing).offWins();
    m_table.number(VX_OPT_SIGN_HASH, m_sign.hash).defaultsTo(Sign::kDefaultHash);
    m_table.text(VX_OPT_TIMESTAMP_URL, m_sign.timestampURL).defaultsTo(nullptr);
    defineCertificateRules(m_table,
                           {VX_OPT_SIGN_STRICT, VX_OPT_SIGN_CHECK_CRL, VX_OPT_SIGN_STRICT_FLAGS,
                            VX_OPT_SIGN_FILTER_ISSUER, VX_OPT_SIGN_FILTER_SUBJECT},
                           m_sign);
    defineCertificate(VX_OPT_SIGN_CERTIFICATE, m_sign.signer);

    m_table.number(VX_OPT_PGP_SIGN_HASH, m_signPGP.hash).defaultsTo(Sign::kDefaultHash).switchedBy(signing).offWins();
    defineCertificate(VX_OPT_PGP_SIGN_CERTIFICATE, m_signPGP.signer);
}

void CommonOptionData::defineExtraction()
{
    m_table.flag(VX_OPT_EXTRACT_PATHS, extractionFlag(Extract::kKeepPaths)).defaultsTo(true);
    m_table.flag(VX_OPT_EXTRACT_RECURSE, extractionFlag(Extract::kRecurse)).defaultsTo(false);
    m_table.flag(VX_OPT_EXTRACT_CHECK_CRL, extractionFlag(Extract::kCheckRevocation)).defaultsTo(false);
    m_table.flag(VX_OPT_USE_PGP_NAME, extractionFlag(Extract::kUsePGPName)).withoutStatus();
    defineStatusSwitch(m_table, VX_OPT_AUTHENTICATE, extractionFlag(Extract::kAuthenticate));

    const FlagBits lower = extractionFlag(Extract::kLowerCase);
    const FlagBits upper = extractionFlag(Extract::kUpperCase);
    defineCaseMode(m_table, VX_OPT_LOWERCASE, lower, upper, extractionFlag(Extract::kCaseOfFullPath));
    defineCaseMode(m_table, VX_OPT_UPPERCASE, upper, lower, extractionFlag(Extract::kCaseOfFullPath));
    defineBitPair(m_table, VX_OPT_RESTORE_IDS, m_extract.flags, {Extract::kRestoreUser, VX_RESTORE_ID_USER},
                  {Extract::kRestoreGroup, VX_RESTORE_ID_GROUP});

    m_table.number(VX_OPT_EXTRACT_MODE, m_extract.mode).defaultsTo(VX_PROCESS_MODE_ALL);
    m_table.number(VX_OPT_EXTRACT_ATTRIBUTE_ADD, m_extract.attributeAdd).defaultsTo(0);
    m_table.number(VX_OPT_EXTRACT_ATTRIBUTE_MASK, m_extract.attributeMask).defaultsTo(Extract::kDefaultAttributeMask);
    m_table.number(VX_OPT_EXTRACT_EOL, m_extract.eol).defaultsTo(VX_EOL_NONE);
    m_table.number(VX_OPT_EXTRACT_OVERWRITE, m_extract.overwrite).defaultsTo(VX_OVERWRITE_PROMPT);
    m_table.number(VX_OPT_TIME_MASK, m_extract.timeMask, VXUINT16_MAX).defaultsTo(Extract::kDefaultTimeMask);
    m_table.number(VX_OPT_EXTRACT_ALT_STREAMS, m_extract.altStream, Extract::kAltStreamMask)
        .defaultsTo(VX_ALT_STREAM_MODE_NATIVE);
    m_table.boolean(VX_OPT_EXTRACT_EXTENDED_ATTRIBUTES, m_extract.extendedAttributes).defaultsTo(true).onWhenSet();
    m_table.computed<VXUINT32>(VX_OPT_EXTRACT_FILE_FLAGS, [this] { return m_extract.getExtractFileFlags(); });

    m_table.object(VX_OPT_EXTRACT_SELECT_FILTER, m_extract.selectFilter).restoredBy([this] {
        m_extract.resetSelectFilter(*this);
    });
    m_table.computed<void*>(VX_OPT_EXTRACT_FILE_FILTER, [this] { return m_extract.getExtractFileFilter(); })
        .onWhenSet();
}

void CommonOptionData::defineGeneral()
{
    for (const VXUINT32 id : {VX_OPT_FIPS_MODE, VX_OPT_POLICY_FIPS_MODE}) {
        m_table.number(id, m_fipsMode)
            .reportsDefaultAt(vxGetDefaultFIPS())
            .writtenBy(std::bind_front(&CommonOptionData::setFIPSMode, this))
            .statusAppliedBy(std::bind_front(&CommonOptionData::applyFIPSStatus, this));
    }
    m_table.computed<VXUINT32>(VX_OPT_ENCRYPT_IS_FIPS, [this] { return verifyEncryptFIPS(); }).onWhenSet();
    m_table.computed<VXUINT32>(VX_OPT_SIGN_IS_FIPS, [this] { return verifySignatureFIPS(); }).onWhenSet();

    const auto applyPKCS11Status = [this](VXUINT32 set, VXUINT32 clear) {
        if (set & (VX_STATUS_DEFAULT | VX_STATUS_ON))
            m_pkcs11 = !(set & VX_STATUS_DEFAULT);
        else if (clear & VX_STATUS_ON)
            m_pkcs11 = 0;
    };
    m_table.number(VX_OPT_PKCS11, m_pkcs11).reportsDefaultAt(0).onWhenSet().statusAppliedBy(applyPKCS11Status);
    m_table.text(VX_OPT_GROUP_FILE, m_groupFile).defaultsTo(nullptr);

    const auto replaceSession = [this](void* session) {
        if (session)
            m_source.setSession(static_cast<VXSession*>(session));
    };
    m_table.add<void*>(VX_OPT_SESSION, nullptr, replaceSession).withoutStatus();
    m_table.computed<void*>(VX_OPT_CERT_CONFIG, [this] { return vx_qi<VXCertConfigData>(m_certConfig); }).onWhenSet();
}
