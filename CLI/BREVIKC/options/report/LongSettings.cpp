// The second section of the settings report: the values that get a line each.

#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "BREVIKC/options/report/ReportWords.h"
#include "net/MaskedUrl.h"
#include "strings/NumberText.h"

#include <Arcavel/VXCertConfigData.h>
#include <Arcavel/VXCertificateLdap.h>
#include <Arcavel/VXPrivateKey.h>

namespace {

constexpr VX_ARCHIVE_TYPE kEmbeddedTypes[] = {
    VX_ARCHIVE_TYPE_7ZIP, VX_ARCHIVE_TYPE_ARJ, VX_ARCHIVE_TYPE_BZIP2,       VX_ARCHIVE_TYPE_CAB,
    VX_ARCHIVE_TYPE_GZIP, VX_ARCHIVE_TYPE_HQX, VX_ARCHIVE_TYPE_HIGH_SIERRA, VX_ARCHIVE_TYPE_ISO,
    VX_ARCHIVE_TYPE_UDF,  VX_ARCHIVE_TYPE_LZH, VX_ARCHIVE_TYPE_OPENPGP,     VX_ARCHIVE_TYPE_RAR,
    VX_ARCHIVE_TYPE_TAR,  VX_ARCHIVE_TYPE_UUE, VX_ARCHIVE_TYPE_XXE,         VX_ARCHIVE_TYPE_Z,
    VX_ARCHIVE_TYPE_ZIP,
};

constexpr CodeText kCryptOptions[] = {{VX_ENCRYPT_FLAG_SMARTCARD, L"Smartcard"}, {VX_ENCRYPT_FLAG_WIN2000, L"Win2000"}};

constexpr CodeText kLogTargets[] = {
    {0, L"none"},
    {VX_LOG_TARGET_STDOUT, L"stdout"},
    {VX_LOG_TARGET_STDERR, L"stderr"},
    {VX_LOG_TARGET_SYSLOG, L"syslog"},
    {VX_LOG_TARGET_SNMP, L"snmp"},
};

constexpr CodeText kLogOptions[] = {
    {0, L"None"},
    {LOG_OPTION_START, L"Start"},
    {LOG_OPTION_STOP, L"Stop"},
    {LOG_OPTION_SECURITY, L"Security"},
};

constexpr CodeText kMailOptions[] = {
    {0, L"None"},
    {MAIL_EACH, L"Each"},
    {MAIL_INSTRUCTIONS, L"Instructions"},
    {MAIL_UNDISCLOSED, L"Undisclosed"},
};

constexpr CodeText kSignedParts[] = {
    {0, L"None"},
    {VX_AUTH_SIGN_DIRECTORY, L"Central directory"},
    {VX_AUTH_SIGN_ITEM, L"Individual files"},
    {VX_AUTH_SIGN_DIRECTORY | VX_AUTH_SIGN_ITEM, L"Central directory and individual files"},
    {VX_AUTH_SIGN_ALL, L"Archive with timestamp"},
};

constexpr CodeText kDisplayKinds[] = {
    {DISPLAY_ALL, L"All"},
    {DISPLAY_COPY, L"Copying"},
    {DISPLAY_PROGRESS, L"Progress"},
    {DISPLAY_BANNER, L"Banner"},
    {DISPLAY_FILE_HEADER, L"FileHeader"},
    {DISPLAY_NORMAL, L"Normal"},
    {DISPLAY_ERROR, L"Error"},
    {DISPLAY_OUTPUT, L"Output"},
    {DISPLAY_INPUT, L"Input"},
    {0, L"None"},
};

constexpr CodeText kStrictRules[] = {
    {VX_STRICT_KEY_USAGE, L"KeyUsage"},
    {VX_STRICT_TIME_VALID, L"TimeValid"},
    {VX_STRICT_TIME_NESTING, L"TimeNesting"},
};

void printSetting(OptionId option, const VXString& value)
{
    printLine(setting(option, value));
}

VXString prefixed(VXCSTR prefix, const VXString& text)
{
    return text.isEmpty() ? text : prefix + text;
}

VXString enabledWith(const VXString& text)
{
    return orElse(prefixed(L"Enabled, ", text), kDisabled);
}

VXString stateWithText(const ZipOptions& options, VX_OPTION_ID id)
{
    return enabledIf(options.isOptOn(id)) + prefixed(L", ", options.getOptString(id));
}

VXString stateWithFlags(const ZipOptions& options, VX_OPTION_ID id, CodeTable table, VX_OPTION_ID flagsId)
{
    return enabledIf(options.isOptOn(id)) + L" : " +
           orElse(formatCodeFlags(table, options.getOptInt32(flagsId)), kNone);
}

VXString includedBy(const ZipOptions& options, VX_OPTION_ID id)
{
    const auto* filter = options.getOptObject<VXItemFilter>(id);
    return patternsText(filter ? filter->getIncludePattern() : nullptr);
}

VXString signerText(const ZipOptions& options, VX_OPTION_ID id)
{
    const auto* signer = options.getOptObject<VXCertificate>(id);
    if (!signer)
        return kDisabled;
    const bool marked = id == VX_OPT_PGP_SIGN_CERTIFICATE && signer->getType() == VX_CERT_TYPE_OPENPGP;
    return signer->text() + (marked ? L" (OpenPGP)" : L"");
}

void printCiphers(const ZipOptions& options)
{
    const auto value = [&](VX_OPTION_ID id) { return options.getOptInt32(id); };
    const auto shown = [&](const VXString& name) {
        return orElse(name, L"Traditional") + lockMark(options, VX_LOCK_ENCRYPT_ALGORITHM);
    };
    VXString zip;
    vxGetCryptoMethodName(zip, value(VX_OPT_ENCRYPT_ALGORITHM), value(VX_OPT_ENCRYPT_KEY_LENGTH));
    const VXCSTR openPGP =
        vxGetCryptoAlgName(value(VX_OPT_PGP_ENCRYPT_ALGORITHM), value(VX_OPT_PGP_ENCRYPT_KEY_LENGTH));
    printSetting(OPT_CRYPTALGORITHM, shown(zip));
    printLine(openPGPSetting(OPT_CRYPTALGORITHM, shown(openPGP)));
    printSetting(OPT_CRYPTOPTIONS, orElse(formatCodeFlags(kCryptOptions, value(VX_OPT_ENCRYPT_OPTIONS)), kNone));
}

VXString embeddedText(const ZipOptions& options)
{
    VXUINT32 included = 0;
    VXUINT32 excluded = 0;
    options.optionData->getEmbedArchiveTypes(included, excluded);
    VXString text = enabledIf(options.isOptOn(VX_OPT_EMBEDDED));
    for (const auto& [types, prefix] : {std::pair<VXUINT32, VXCSTR>(included, L","), {excluded, L",-"}}) {
        for (const VX_ARCHIVE_TYPE type : kEmbeddedTypes) {
            if (types >> type & 1)
                text += prefixed(prefix, getArchiveTypeName(type, false));
        }
    }
    return text;
}

VXString warningsText(const ZipOptions& options, VX_OPTION_ID everyWarning, VX_WARNING_DISPOSITION list)
{
    if (options.isOptOn(everyWarning))
        return L"All";
    VXString numbers;
    vx_qi<VXCLIWarnData>(options.optionData)->getWarningText(list, numbers);
    return orElse(numbers, kNone);
}

/// An upload is never on by configuration alone.
VXString transferText(const ZipOptions& options)
{
    const auto text = [&](VX_OPTION_ID id) { return VXString(options.getOptString(id)); };
    VXString address = text(VX_OPT_FTP_USER);
    const bool hasPassword = !text(VX_OPT_FTP_PASSWORD).isEmpty();
    if (hasPassword)
        address += L":***";
    if (!text(VX_OPT_FTP_ACCOUNT).isEmpty())
        address += hasPassword ? L":***" : L"::***";
    address += prefixed(L"@", text(VX_OPT_FTP_SERVER)) + prefixed(L"/", text(VX_OPT_FTP_REMOTE_PATH));
    return kDisabled + prefixed(L", ", address);
}

VXString directoryAddress(const VXLdapConnectData& directory)
{
    VXString text;
    VXSimpleSecureString password;
    directory.getLogin(text, password);
    if (!password.isEmpty())
        text += L":***";
    if (!text.isEmpty())
        text += L'@';
    text += VXString(directory.getServer()) + L":" + vx_ui32tow(directory.getPort());

    const bool secure = directory.getConnectFlags() & VX_CONNECT_SSL;
    if (directory.getConnectFlags() & VX_CONNECT_HTTP)
        text = (secure ? L"https://" : L"http://") + text;
    else if (secure)
        text += L",ssl";
    return text + prefixed(L"/", directory.getBase());
}

void printDirectories(const ZipOptions& options)
{
    const VXString mark = lockMark(options, VX_LOCK_CERT_CONFIG);
    auto* config = vx_qi<VXCertConfigData>(options.optionData);
    bool any = false;
    for (VXUINT32 index = 0; index < config->getStoreCount(); ++index) {
        const VXCertStoreDataPtr record = config->getStore(index);
        if (const auto* directory = vx_qi<VXLdapConnectData>(record)) {
            printSetting(directory->getConnectFlags() & VX_CONNECT_KEY_SERVER ? OPT_KEYSERVER : OPT_LDAP,
                         enabledIf(directory->getFlags() & VX_STORE_DATA_ENABLED) + mark + L", " +
                             directoryAddress(*directory));
            any = true;
        }
    }
    if (!any)
        printSetting(OPT_LDAP, kDisabled + mark);
}

VXString logText(const ZipOptions& options, VX_OPTION_ID targetsId, VX_OPTION_ID fileId)
{
    const VXString targets = formatCodeFlags(kLogTargets, options.getOptInt32(targetsId));
    return orElse(targets + prefixed(targets.isEmpty() ? L"" : L", ", options.getOptString(fileId)), kDisabled);
}

void printMail(const ZipOptions& options)
{
    const auto list = [&](VX_OPTION_ID id) { return enabledWith(join(options.getOptStrings(id), L", ")); };
    const auto text = [&](VX_OPTION_ID id) { return enabledWith(options.getOptString(id)); };
    printSetting(OPT_MAILBCC, list(VX_OPT_MAIL_BCC));
    printSetting(OPT_MAILBODY, text(VX_OPT_MAIL_BODY));
    printSetting(OPT_MAILCC, list(VX_OPT_MAIL_CC));
    printSetting(OPT_MAILFROM, text(VX_OPT_MAIL_FROM));
    printSetting(OPT_MAILOPTIONS,
                 formatCodeFlags(kMailOptions, options.getOptInt32(VX_OPT_MAIL_OPTIONS) & ~MAIL_TO_RECIPIENTS));
    printSetting(OPT_MAILREPLYTO, text(VX_OPT_MAIL_REPLY_TO));
    printSetting(OPT_MAILSERVER, text(VX_OPT_MAIL_SERVER));
    printSetting(OPT_MAILSUBJECT, text(VX_OPT_MAIL_SUBJECT));
    printSetting(OPT_MAILTO, list(VX_OPT_MAIL_TO));
}

VXString permissionText(const ZipOptions& options)
{
    const bool on = options.permissionAdd != 0 || (options.permissionMask & kSpecialModeBits) == kSpecialModeBits;
    return enabledIf(on) + L", " + modeText(options, options.permissionAdd);
}

void printNames(const ZipOptions& options, OptionId option, VX_OPTION_ID zipList, VX_OPTION_ID openPGPList)
{
    for (const VX_OPTION_ID id : {zipList, openPGPList}) {
        const std::vector<VXString> names = options.getOptStrings(id);
        const VXString state = enabledIf(!names.empty());
        printLine(id == zipList ? setting(option, state) : openPGPSetting(option, state));
        for (const VXString& name : names) {
            if (!name.isEmpty())
                printLine(L"\t" + name);
        }
    }
}

VXString signText(const ZipOptions& options)
{
    const VXUINT32 parts = options.getOptInt32(VX_OPT_SIGN_METHODS);
    return enabledIf(options.isOptOn(VX_OPT_SIGN_METHODS)) + L", " +
           nameOf(kSignedParts, parts & VX_AUTH_SIGN_ALL ? VX_AUTH_SIGN_ALL : parts) +
           lockMark(options, VX_LOCK_SIGN_METHODS);
}

VXString trapHostText(const ZipOptions& options)
{
    if (!options.isOptOn(VX_OPT_SNMP_HOST))
        return kDisabled;
    return vxTextFormatted(options.getFormatter(), L"***@%1!s!:%2!s!", options.getOptString(VX_OPT_SNMP_HOST),
                           vx_ui32tow(options.getOptInt32(VX_OPT_SNMP_PORT)));
}

} // namespace

void printLongSettings(const ZipOptions& options)
{
    const auto text = [&](VX_OPTION_ID id) { return VXString(options.getOptString(id)); };
    const VXString scanMark = lockMark(options, VX_LOCK_VIRUS_SCAN);

    printSetting(OPT_ASCII, includedBy(options, VX_OPT_ASCII_FILTER));
    printSetting(OPT_AUTHENTICATE, enabledIf(options.isOptOn(VX_OPT_AUTHENTICATE)));
    printSetting(OPT_AVARGS,
                 (text(VX_OPT_SCAN_PROGRAM).isEmpty() ? VXString(kDisabled) : text(VX_OPT_SCAN_ARGUMENTS)) + scanMark);
    printSetting(OPT_AVSCAN, stateWithText(options, VX_OPT_SCAN_PROGRAM) + scanMark);
    printSetting(OPT_BINARY, includedBy(options, VX_OPT_BINARY_FILTER));
    printSetting(OPT_CERTIFICATE, signerText(options, VX_OPT_SIGN_CERTIFICATE));
    printLine(openPGPSetting(OPT_CERTIFICATE, signerText(options, VX_OPT_PGP_SIGN_CERTIFICATE)));
    printCiphers(options);
    printSetting(OPT_EMBEDDED, embeddedText(options));
    printSetting(OPT_ERROR, warningsText(options, VX_OPT_WARNINGS_ARE_ERRORS, VX_WARN_ERROR));
    printSetting(OPT_FTP, transferText(options));
    printSetting(OPT_HEADER, stateWithText(options, VX_OPT_HEADER));
    printSetting(OPT_IGNOREWARNINGS, warningsText(options, VX_OPT_WARNINGS_IGNORED, VX_WARN_IGNORE));
    printDirectories(options);
    printSetting(OPT_LOG, logText(options, VX_OPT_LOG_TARGETS, VX_OPT_LOG_FILE));
    printSetting(OPT_LOGERROR, logText(options, VX_OPT_ERROR_LOG_TARGETS, VX_OPT_ERROR_LOG_FILE));
    printSetting(OPT_LOGOPTIONS, formatCodeFlags(kLogOptions, options.getOptInt32(VX_OPT_LOG_OPTIONS)));
    printMail(options);
    printSetting(OPT_PERMISSION, permissionText(options));
    if (vxIsEnabledPKCS11(options.session))
        printSetting(OPT_PKCS11, enabledIf(options.isOptOn(VX_OPT_PKCS11)));
    printSetting(OPT_GROUPFILE, orElse(text(VX_OPT_GROUP_FILE), L"Default"));
    printNames(options, OPT_RECIPIENT, VX_OPT_RECIPIENTS, VX_OPT_PGP_RECIPIENTS);
    printSetting(OPT_SIGN, signText(options));
    printSetting(OPT_SILENT, formatCodeFlags(kDisplayKinds, ~options.getOptInt32(VX_OPT_DISPLAY_MASK) & DISPLAY_ALL));
    printSetting(OPT_SNMPTRAPHOST, trapHostText(options));
    printSetting(OPT_STRICT, stateWithFlags(options, VX_OPT_ENCRYPT_STRICT, kStrictRules, VX_OPT_ENCRYPT_STRICT_FLAGS));
    printSetting(OPT_TS, orElse(maskUrlPassword(text(VX_OPT_TIMESTAMP_URL)), kDisabled));
    printSetting(OPT_TEMP, orElse(text(VX_OPT_TEMP_PATH), kDisabled));
    printNames(options, OPT_VERIFYSIGNER, VX_OPT_VERIFY_SIGNERS, VX_OPT_PGP_VERIFY_SIGNERS);
    printSetting(OPT_WARNING, warningsText(options, VX_OPT_WARNINGS_PROMPT, VX_WARN_PROMPT));
}
