#pragma once

// The constants of the ZIP format. All its numbers are little-endian.

#include <Arcavel/VXZip.h>

// Record signatures.
inline constexpr VXUINT32 ZIP_LOCAL_SIG = 0x04034B50;
inline constexpr VXUINT32 ZIP_DATA_DESCRIPTOR_SIG = 0x08074B50;
inline constexpr VXUINT32 ZIP_CENTRAL_EXTRA_DATA_SIG = 0x08064B50;
inline constexpr VXUINT32 ZIP_CENTRAL_SIG = 0x02014B50;
inline constexpr VXUINT32 ZIP_CENTRAL_SIGNATURE_SIG = 0x05054B50;
inline constexpr VXUINT32 ZIP_EVIDENCE_RECORD_SIG = 0x07054B50;
inline constexpr VXUINT32 ZIP_NEW_CENTRAL_END_SIG = 0x06064B50;
inline constexpr VXUINT32 ZIP_NEW_CENTRAL_END_LOCATOR_SIG = 0x07064B50;
inline constexpr VXUINT32 ZIP_CENTRAL_END_SIG = 0x06054B50;
/// Begins a set of several segments.
inline constexpr VXUINT32 ZIP_SPAN_SIG = 0x08074B50;
/// Begins an archive that might have grown to several segments, but did not.
inline constexpr VXUINT32 ZIP_TEMP_SPAN_SIG = 0x30304B50;

/// Every signature begins with this byte.
inline constexpr VXBYTE ZIP_SIG_FIRST_BYTE = 0x50;

// Sizes of the records' fixed parts, signature included.
inline constexpr VXUINT32 ZIP_SIG_SIZE = 4;
inline constexpr VXUINT32 ZIP_LOCAL_HEADER_SIZE = 30;
inline constexpr VXUINT32 ZIP_CENTRAL_HEADER_SIZE = 46;
inline constexpr VXUINT32 ZIP_CENTRAL_END_SIZE = 22;
inline constexpr VXUINT32 ZIP_NEW_CENTRAL_END_SIZE = 56;
inline constexpr VXUINT32 ZIP_NEW_CENTRAL_END_LOCATOR_SIZE = 20;

/// The size of a data descriptor without its optional signature.
constexpr VXUINT32 vxZipDescriptorSize(bool zip64)
{
    return sizeof(VXUINT32) + 2 * (zip64 ? sizeof(VXUINT64) : sizeof(VXUINT32));
}

/// No writer sets these flags, so a local header signature followed by any of them is a chance pattern in other bytes:
/// a self-extractor's program, say. Other unused bits are not tested, as some writers do set them.
inline constexpr VXUINT16 ZIP_UNUSED_FLAGS = 0x8780;

// A header field that holds one of these has its value in a ZIP64 record.
inline constexpr VXUINT16 ZIP_OVERFLOW16 = 0xFFFF;
inline constexpr VXUINT32 ZIP_OVERFLOW32 = 0xFFFFFFFF;

/// The most bytes that a name, a comment or an extra field can have.
inline constexpr VXUINT32 ZIP_MAX_FIELD_SIZE = 0xFFFF;

/// The method field of a WinZip AES entry, whose real method stands in its extra field.
inline constexpr VXUINT16 ZIP_METHOD_WINZIP_AES = 99;

// Versions needed to extract, as major * 10 + minor.
inline constexpr VXUINT16 ZIP_VERSION_DEFAULT = 10;
inline constexpr VXUINT16 ZIP_VERSION_VOLUME_LABEL = 11;
inline constexpr VXUINT16 ZIP_VERSION_FOLDER = 20;
inline constexpr VXUINT16 ZIP_VERSION_ENCRYPTED = 20;
inline constexpr VXUINT16 ZIP_VERSION_PATCH = 27;
inline constexpr VXUINT16 ZIP_VERSION_ZIP64 = 45;
inline constexpr VXUINT16 ZIP_VERSION_WINZIP_AES = 51;
inline constexpr VXUINT16 ZIP_VERSION_STRONG_ENCRYPTION = 50;
inline constexpr VXUINT16 ZIP_VERSION_CODED_DIRECTORY = 62;
inline constexpr VXUINT16 ZIP_VERSION_ALT_STREAM = 64;
/// The newest version that can be read, and the one that new records are "made by", on host MS-DOS.
inline constexpr VXUINT16 ZIP_VERSION_CURRENT = 65;

// Host systems.
inline constexpr VXBYTE ZIP_HOST_DOS = 0;
inline constexpr VXBYTE ZIP_HOST_MVS = 11;
inline constexpr VXBYTE ZIP_HOST_OS400 = 18;

// The two halves of a version field.
constexpr VXBYTE vxZipVersionOf(VXUINT16 field)
{
    return static_cast<VXBYTE>(field);
}
constexpr VXBYTE vxZipHostOf(VXUINT16 field)
{
    return static_cast<VXBYTE>(field >> 8);
}

// Ids of extra records.
inline constexpr VXUINT16 ZIP_EXTRA_ZIP64 = 0x0001;
inline constexpr VXUINT16 ZIP_EXTRA_AUTHENTICITY = 0x0007;
inline constexpr VXUINT16 ZIP_EXTRA_NTFS = 0x000A;
inline constexpr VXUINT16 ZIP_EXTRA_UNIX = 0x000D;
inline constexpr VXUINT16 ZIP_EXTRA_LOCAL_OPAQUE = 0x0010; ///< Never interpreted, but kept in local headers.
inline constexpr VXUINT16 ZIP_EXTRA_CERTIFICATES = 0x0014;
inline constexpr VXUINT16 ZIP_EXTRA_ITEM_SIGNATURE = 0x0015;
inline constexpr VXUINT16 ZIP_EXTRA_DIRECTORY_SIGNER = 0x0016;
inline constexpr VXUINT16 ZIP_EXTRA_STRONG_ENCRYPTION = 0x0017;
inline constexpr VXUINT16 ZIP_EXTRA_RECIPIENTS = 0x0019;
inline constexpr VXUINT16 ZIP_EXTRA_TIMESTAMP = 0x0020; ///< Marks the entry that wraps a whole archive.
inline constexpr VXUINT16 ZIP_EXTRA_AES_RECIPIENTS = 0x0021;
inline constexpr VXUINT16 ZIP_EXTRA_KEY_PROVIDER = 0x0022;
inline constexpr VXUINT16 ZIP_EXTRA_RECIPIENT_INFO = 0x0023;
inline constexpr VXUINT16 ZIP_EXTRA_INFOZIP_TIMES = 0x5455;
inline constexpr VXUINT16 ZIP_EXTRA_INFOZIP_UNIX1 = 0x5855;
inline constexpr VXUINT16 ZIP_EXTRA_UNICODE_COMMENT = 0x6375;
inline constexpr VXUINT16 ZIP_EXTRA_UNICODE_PATH = 0x7075;
inline constexpr VXUINT16 ZIP_EXTRA_INFOZIP_UNIX2 = 0x7855;
inline constexpr VXUINT16 ZIP_EXTRA_INFOZIP_OWNER = 0x7875;
inline constexpr VXUINT16 ZIP_EXTRA_WINZIP_AES = 0x9901;
