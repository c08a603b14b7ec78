#pragma once

// The values of those settings that only the command-line program knows.

#include <Arcavel/VXTypes.h>

/// The kinds of interaction that the display mask allows.
enum DisplayKind : VXUINT32 {
    DISPLAY_PROGRESS = 0x1,
    DISPLAY_COPY = 0x2, ///< The lines of items that are copied unchanged from the old archive.
    DISPLAY_BANNER = 0x4,
    DISPLAY_FILE_HEADER = 0x8,
    DISPLAY_TRANSFER = 0x10, ///< The trace of a file transfer.
    DISPLAY_DETAIL = 0x80,   ///< Line ends and detail lines.
    DISPLAY_NORMAL = 0xFF,
    DISPLAY_ERROR = 0x200, ///< Errors and warnings.
    DISPLAY_OUTPUT = 0x3FF,
    DISPLAY_INPUT = 0x8000, ///< The terminal may be read.
    DISPLAY_ALL = 0xFFFF,
};

/// The files for which a comment is asked.
enum CommentKind : VXUINT32 {
    COMMENT_ADDED = 0x1,
    COMMENT_FRESHENED = 0x2,
    COMMENT_UNCHANGED = 0x4,
    COMMENT_UPDATED = COMMENT_ADDED | COMMENT_FRESHENED,
    COMMENT_ALL = COMMENT_UPDATED | COMMENT_UNCHANGED,
};

/// What MessageDigest computes.
enum DigestKind : VXUINT32 {
    DIGEST_CRC32 = 0x1,
    DIGEST_MD5 = 0x2,
    DIGEST_SHA1 = 0x4,
    DIGEST_SHA256 = 0x8,
    DIGEST_SHA384 = 0x10,
    DIGEST_SHA512 = 0x20,
    DIGEST_ALL = 0x3F,
};

/// The keywords of VerifyEncryption.
enum VerifyEncryptionKind : VXUINT32 {
    VERIFY_ENCRYPTION_NONE = 0x1,
    VERIFY_ENCRYPTION_TRADITIONAL = 0x2,
    VERIFY_ENCRYPTION_AEX = 0x4,
    VERIFY_ENCRYPTION_PASSPHRASE = 0x8,
    VERIFY_ENCRYPTION_RECIPIENT = 0x10,
    VERIFY_ENCRYPTION_NO_PASSPHRASE = 0x1000,
    VERIFY_ENCRYPTION_NO_RECIPIENT = 0x2000,
};

/// The part of the version number that Version makes the exit status.
enum VersionPart : VXUINT32 {
    VERSION_PART_MAJOR = 0,
    VERSION_PART_MINOR = 1,
    VERSION_PART_STEP = 2,
    VERSION_PART_PRODUCT = 3,
};

/// The bits of VX_OPT_MAIL_OPTIONS.
enum MailOption : VXUINT32 {
    MAIL_INSTRUCTIONS = 0x1,
    MAIL_EACH = 0x2,
    MAIL_UNDISCLOSED = 0x4,
    MAIL_TO_RECIPIENTS = 0x8, ///< Also to those for whom the archive is encrypted.
};

/// The bits of VX_OPT_LOG_OPTIONS.
enum LogOption : VXUINT32 {
    LOG_OPTION_START = 0x1,
    LOG_OPTION_STOP = 0x2,
    LOG_OPTION_SECURITY = 0x4,
};

/// Attribute words hold the Unix mode in their upper half.
inline constexpr unsigned kModeShift = 16;
/// Set-user-id, set-group-id and sticky, in an attribute word.
inline constexpr VXUINT32 kSpecialModeBits = 07000 << kModeShift;
