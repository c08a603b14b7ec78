#pragma once

#include <Arcavel/VXTypes.h>

/// The settings of the option sets. Each is reached through the operations of its type only: a switch or a number
/// through `getInt32`, a text through `getString`, and so on. A switch reads as 0 or 1 and reports VX_STATUS_ON.
enum VX_OPTION_ID : VXUINT32 {
    // Adding: switches.
    VX_OPT_LEGACY_COMPATIBLE = 0,
    VX_OPT_RECURSE = 1,
    VX_OPT_STORE_FOLDERS = 2,
    VX_OPT_UTF8_NAMES = 3,
    VX_OPT_ADD_EXTENDED_ATTRIBUTES = 4,
    VX_OPT_COMPRESS_DIRECTORY = 5,
    VX_OPT_ENCRYPT_DIRECTORY = 6, ///< Turning it on ends legacy compatibility and replaces a weak cipher by AES.
    VX_OPT_FORCE_SPAN = 7,
    VX_OPT_MOVE = 8,
    VX_OPT_MOVE_ENCRYPTED = 189,    ///< Like VX_OPT_MOVE, for the files that were stored encrypted.
    VX_OPT_ADD_ALT_STREAMS = 154,   ///< Never reports VX_STATUS_ON: read the value.
    VX_OPT_GUI_CREATE_SWITCH = 187, ///< Stored for the graphical program, which alone gives it a meaning.
    VX_OPT_PGP_ARMOR = 190,

    // Adding: numbers.
    VX_OPT_ADD_MODE = 9,      ///< VX_ADD_MODE
    VX_OPT_ARCHIVE_DATE = 10, ///< VX_ARCHIVE_DATE
    VX_OPT_ADD_ATTRIBUTE_ADD = 11,
    VX_OPT_ADD_ATTRIBUTE_MASK = 12,
    VX_OPT_DISK_FORMAT = 13,             ///< VX_DISK_FMT
    VX_OPT_ADD_EOL = 14,                 ///< VX_EOL
    VX_OPT_LINKS = 15,                   ///< The file-type bits of symbolic links and of hard links.
    VX_OPT_NAME_CONVERT = 16,            ///< VX_NAME_CONVERT
    VX_OPT_ADD_OVERWRITE = 17,           ///< VX_OVERWRITE
    VX_OPT_ARCHIVE_EACH_OVERWRITE = 194, ///< VX_OVERWRITE
    VX_OPT_PATH_STORAGE = 18,            ///< VX_PATH_STORE
    VX_OPT_SEGMENT_SIZE = 19,            ///< 64 bits; all ones for an archive that is not split.
    VX_OPT_OPEN_WRITE = 156,             ///< VX_OPEN_WRITE_MODE
    VX_OPT_ADD_FILE_FLAGS = 25,          ///< Read-only: the flags of the search for files to add.

    // Adding: objects.
    VX_OPT_COMPRESS_PROFILE = 20,  ///< VXCompressProfile
    VX_OPT_ASCII_FILTER = 21,      ///< VXItemFilter
    VX_OPT_BINARY_FILTER = 22,     ///< VXItemFilter
    VX_OPT_ADD_SELECT_FILTER = 23, ///< VXItemFilter
    VX_OPT_ADD_FILE_FILTER = 24,   ///< Read-only VXItemFilter, built anew by each request, which drops the last.

    // Encryption. The algorithm, key length and options report VX_STATUS_ON while encryption is switched on;
    // `setStatus` of the algorithm switches it.
    VX_OPT_ENCRYPT_ALGORITHM = 26, ///< VX_ENCRYPT_METHOD
    VX_OPT_ENCRYPT_KEY_LENGTH = 27,
    VX_OPT_ENCRYPT_OPTIONS = 28, ///< VX_ENCRYPT_FLAG bits, of which the next four are switches.
    VX_OPT_ENCRYPT_WITH_PASSPHRASE = 29,
    VX_OPT_ENCRYPT_TO_RECIPIENTS = 30,
    VX_OPT_ENCRYPT_SMART_CARD = 31,
    VX_OPT_ENCRYPT_WIN2K = 151,
    VX_OPT_ENCRYPT = 161,          ///< Switched through `setStatus` only: `setInt32` marks encryption as required.
    VX_OPT_ENCRYPT_STRICT = 32,    ///< Switch.
    VX_OPT_ENCRYPT_CHECK_CRL = 33, ///< Switch.
    VX_OPT_ENCRYPT_STRICT_FLAGS = 159,
    VX_OPT_CRL_FLAGS = 197,              ///< The session's revocation-method flags.
    VX_OPT_ENCRYPT_FILTER_ISSUER = 199,  ///< Text.
    VX_OPT_ENCRYPT_FILTER_SUBJECT = 201, ///< Text.
    VX_OPT_RECIPIENT_CERTIFICATE = 45,   ///< VXCertificate
    VX_OPT_PASSPHRASE = 46,              ///< VXBuffer, valid until the next `getObject`.
    VX_OPT_KEY_PASSPHRASE = 47,          ///< VXBuffer, valid until the next `getObject`.

    // Rules for a new passphrase: numbers.
    VX_OPT_PASSPHRASE_ENFORCE = 158,
    VX_OPT_PASSPHRASE_MIN_LENGTH = 34,
    VX_OPT_PASSPHRASE_MAX_LENGTH = 35,
    VX_OPT_PASSPHRASE_MIN_UPPER = 36,
    VX_OPT_PASSPHRASE_MIN_LOWER = 37,
    VX_OPT_PASSPHRASE_MIN_DIGITS = 38,
    VX_OPT_PASSPHRASE_MIN_SYMBOLS = 39,
    VX_OPT_PASSPHRASE_UPPER_OPTIONS = 40,
    VX_OPT_PASSPHRASE_LOWER_OPTIONS = 41,
    VX_OPT_PASSPHRASE_DIGIT_OPTIONS = 42,
    VX_OPT_PASSPHRASE_SYMBOL_OPTIONS = 43,
    VX_OPT_PASSPHRASE_MAX_REPEAT = 44,

    // Signing. The methods report VX_STATUS_ON while signing is switched on, and their `setStatus` switches it.
    VX_OPT_SIGN_METHODS = 48, ///< VX_AUTH bits.
    VX_OPT_SIGN_HASH = 49,
    VX_OPT_SIGN = 162,          ///< Switch.
    VX_OPT_SIGN_STRICT = 51,    ///< Switch.
    VX_OPT_SIGN_CHECK_CRL = 52, ///< Switch.
    VX_OPT_SIGN_STRICT_FLAGS = 160,
    VX_OPT_TIMESTAMP_URL = 178,       ///< Text.
    VX_OPT_SIGN_FILTER_ISSUER = 200,  ///< Text.
    VX_OPT_SIGN_FILTER_SUBJECT = 202, ///< Text.
    VX_OPT_SIGN_CERTIFICATE = 50,     ///< VXCertificate

    // The OpenPGP twins of the settings above.
    VX_OPT_PGP_ENCRYPT_ALGORITHM = 179,
    VX_OPT_PGP_ENCRYPT_KEY_LENGTH = 180,
    VX_OPT_PGP_ENCRYPT_OPTIONS = 181,
    VX_OPT_PGP_ENCRYPT_WITH_PASSPHRASE = 182,
    VX_OPT_PGP_ENCRYPT_TO_RECIPIENTS = 183,
    VX_OPT_PGP_RECIPIENT_CERTIFICATE = 184,
    VX_OPT_PGP_SIGN_HASH = 185, ///< Reports and switches signing like VX_OPT_SIGN_METHODS.
    VX_OPT_PGP_SIGN_CERTIFICATE = 186,

    // Extracting: switches.
    VX_OPT_EXTRACT_PATHS = 53,
    VX_OPT_EXTRACT_RECURSE = 56,
    VX_OPT_EXTRACT_CHECK_CRL = 57,
    VX_OPT_EXTRACT_EXTENDED_ATTRIBUTES = 176,
    VX_OPT_AUTHENTICATE = 192,
    VX_OPT_USE_PGP_NAME = 195,

    // Extracting: numbers and objects.
    VX_OPT_LOWERCASE = 54,    ///< VX_CASE_MODE; turning it on turns VX_OPT_UPPERCASE off, and the reverse.
    VX_OPT_UPPERCASE = 55,    ///< VX_CASE_MODE
    VX_OPT_EXTRACT_MODE = 58, ///< VX_PROCESS_MODE
    VX_OPT_EXTRACT_ATTRIBUTE_ADD = 59,
    VX_OPT_EXTRACT_ATTRIBUTE_MASK = 60,
    VX_OPT_EXTRACT_EOL = 61,           ///< VX_EOL
    VX_OPT_RESTORE_IDS = 62,           ///< VX_RESTORE_ID bits.
    VX_OPT_EXTRACT_OVERWRITE = 63,     ///< VX_OVERWRITE
    VX_OPT_TIME_MASK = 64,             ///< VX_DATE_TYPE bits.
    VX_OPT_EXTRACT_ALT_STREAMS = 155,  ///< VX_ALT_STREAM_MODE
    VX_OPT_EXTRACT_FILE_FLAGS = 67,    ///< Read-only: the flags of extracting to files.
    VX_OPT_EXTRACT_SELECT_FILTER = 65, ///< VXItemFilter
    VX_OPT_EXTRACT_FILE_FILTER = 66,   ///< Read-only VXItemFilter, built anew by each request, which drops the last.

    // The rest of the common set.
    VX_OPT_FIPS_MODE = 135,        ///< VX_FIPS_MODE; turning it on replaces algorithms that are not approved.
    VX_OPT_POLICY_FIPS_MODE = 198, ///< The same setting, under the id by which a policy copies it.
    VX_OPT_ENCRYPT_IS_FIPS = 152,  ///< Read-only switch.
    VX_OPT_SIGN_IS_FIPS = 153,     ///< Read-only switch.
    VX_OPT_PKCS11 = 207,           ///< Number; on when not 0.
    VX_OPT_GROUP_FILE = 193,       ///< Text.
    VX_OPT_SESSION = 141,          ///< Write-only VXSession.
    VX_OPT_CERT_CONFIG = 163,      ///< Read-only VXCertConfigData.

    // The command-line set: switches.
    VX_OPT_LOCALE = 68,
    VX_OPT_NO_ARCHIVE_EXTENSION = 69,
    VX_OPT_EMBEDDED = 70,
    VX_OPT_NO_FIX = 71,
    VX_OPT_WARNINGS_ARE_ERRORS = 72,
    VX_OPT_WARNINGS_PROMPT = 73,
    VX_OPT_WARNINGS_IGNORED = 206,
    VX_OPT_MOVE_ARCHIVE = 74,
    VX_OPT_SUBSTITUTION = 75,
    VX_OPT_ASK_PASSPHRASE = 76,
    VX_OPT_STREAM = 136,

    // The command-line set: numbers.
    VX_OPT_COMMENT_MASK = 77,
    VX_OPT_DISPLAY_MASK = 78,
    VX_OPT_ENCODE = 79, ///< VX_ARCHIVE_TYPE; switched on and off through `setStatus`.
    VX_OPT_MORE = 81,
    VX_OPT_PRIORITY = 82,
    VX_OPT_SORT = 84,
    VX_OPT_VIEW = 85,       ///< VX_VIEW_MODE
    VX_OPT_FILE_WIPE = 128, ///< VX_FILE_WIPE
    VX_OPT_TIMEOUT = 134,

    // The command-line set: texts.
    VX_OPT_HEADER = 80, ///< Switched on and off through `setStatus`.
    VX_OPT_TEMP_PATH = 129,
    VX_OPT_OWNER = 142,

    // The command-line set: string lists.
    VX_OPT_RECIPIENTS = 83,
    VX_OPT_PGP_RECIPIENTS = 188,
    VX_OPT_VERIFY_SIGNERS = 102,
    VX_OPT_PGP_VERIFY_SIGNERS = 191,
    VX_OPT_ADD_SPONSOR = 100,      ///< Holds one item at most; ignores case.
    VX_OPT_EXTRACT_SPONSORS = 101, ///< Ignores case.

    // Logging. Setting or unsetting a log file's name also sets or clears VX_LOG_TARGET_FILE in its targets.
    VX_OPT_LOG_TARGETS = 109,       ///< VX_LOG_TARGET bits.
    VX_OPT_ERROR_LOG_TARGETS = 110, ///< VX_LOG_TARGET bits.
    VX_OPT_LOG_FILE = 111,          ///< Text.
    VX_OPT_ERROR_LOG_FILE = 112,    ///< Text.
    VX_OPT_AUDIT_LOG_FILE = 205,    ///< Text.
    VX_OPT_LOG_OPTIONS = 113,
    VX_OPT_SNMP_HOST = 114, ///< Text.
    VX_OPT_SNMP_PORT = 115,
    VX_OPT_SNMP_COMMUNITY = 116, ///< Text.

    // File transfer: texts, but for the time-out.
    VX_OPT_FTP_SERVER = 103,
    VX_OPT_FTP_USER = 104,
    VX_OPT_FTP_PASSWORD = 105,
    VX_OPT_FTP_ACCOUNT = 106,
    VX_OPT_FTP_REMOTE_PATH = 107,
    VX_OPT_FTP_TIMEOUT = 108,

    // Mail: three string lists, then texts, then a number.
    VX_OPT_MAIL_TO = 117,
    VX_OPT_MAIL_CC = 118,
    VX_OPT_MAIL_BCC = 119,
    VX_OPT_MAIL_SERVER = 120,
    VX_OPT_MAIL_USER = 121,
    VX_OPT_MAIL_PASSWORD = 122,
    VX_OPT_MAIL_FROM = 123,
    VX_OPT_MAIL_REPLY_TO = 124,
    VX_OPT_MAIL_SUBJECT = 125,
    VX_OPT_MAIL_BODY = 126,
    VX_OPT_MAIL_OPTIONS = 127,

    // Virus scanning: three texts and a switch.
    VX_OPT_SCAN_PROGRAM = 130, ///< Scanning is switched on and off through its `setStatus`.
    VX_OPT_SCAN_ARGUMENTS = 131,
    VX_OPT_SCAN_DESCRIPTION = 132,
    VX_OPT_SCAN_SWITCH = 133, ///< Stored for the graphical program, which alone gives it a meaning.
};

enum VX_ADD_MODE : VXUINT32 {
    VX_ADD_MODE_ALL = 0,
    VX_ADD_MODE_FRESHEN = 1,
    VX_ADD_MODE_INCREMENTAL = 2,
    VX_ADD_MODE_DIFFERENTIAL = 3, ///< Incremental, but the files keep their archive attribute.
    VX_ADD_MODE_UPDATE = 4,
    VX_ADD_MODE_ARCHIVE = 5,
};

/// Whether files that are open for writing are added.
enum VX_OPEN_WRITE_MODE : VXUINT32 {
    VX_OPEN_WRITE_NEVER = 0,
    VX_OPEN_WRITE_PROMPT = 1,
    VX_OPEN_WRITE_ALL = 2,
};

enum VX_CASE_MODE : VXUINT32 {
    VX_CASE_MODE_OFF = 0,
    VX_CASE_MODE_ARCHIVE = 1, ///< The names stored in the archive.
    VX_CASE_MODE_FULL = 2,    ///< The destination path too.
};

enum VX_RESTORE_ID : VXUINT32 {
    VX_RESTORE_ID_USER = 0x1,
    VX_RESTORE_ID_GROUP = 0x2,
};

enum VX_ALT_STREAM_MODE : VXUINT32 {
    VX_ALT_STREAM_MODE_NONE = 0,
    VX_ALT_STREAM_MODE_NATIVE = 1,
    VX_ALT_STREAM_MODE_ALL = 2,
};

enum VX_FIPS_MODE : VXUINT32 {
    VX_FIPS_MODE_OFF = 0,
    VX_FIPS_MODE_ON = 1,
};

enum VX_VIEW_MODE : VXUINT32 {
    VX_VIEW_NORMAL = 0,
    VX_VIEW_BRIEF = 1,
    VX_VIEW_DETAIL = 2,
    VX_VIEW_SECURITY = 3,
};

enum VX_LOG_TARGET : VXUINT32 {
    VX_LOG_TARGET_STDOUT = 0x1,
    VX_LOG_TARGET_STDERR = 0x2,
    VX_LOG_TARGET_SYSLOG = 0x4,
    VX_LOG_TARGET_FILE = 0x8,
    VX_LOG_TARGET_SNMP = 0x10,
};

/// Everything is shown but the lines for copied items and the trace of a file transfer.
inline constexpr VXUINT32 VX_DEFAULT_DISPLAY_MASK = 0xFFED;

inline constexpr VXUINT32 VX_MAX_PASSPHRASE_LENGTH = 260;
