/*
 * Gives each outcome of the engine a fixed VXUINT32 number, with 0 for success, in blocks by
 * subject: result states from 0, general errors from 100, streams from 200, files from 300,
 * compression from 400, cryptography from 500, archives from 1000 and certificates from 1600.
 * VX_RAISE_IF raises these numbers as exceptions, and an entry point such as
 * vxZipTimestampArchiveEx catches them and returns a status again. The numbers are written out one
 * by one, so a new code takes a free number and leaves its neighbours alone.
 */
#pragma once

#include <Arcavel/VXTypes.h>

// The status codes of the engine. They reach users as numbers, so none may change.

// Result states, which operations and listeners return.
inline constexpr VXUINT32 VX_S_OK = 0;
// A nonzero status is not by itself a failure. Code that tests only for VX_S_OK treats this 1, a
// skip, the same as 5, which is VX_E_FAIL.
inline constexpr VXUINT32 VX_S_SKIP = 1;
inline constexpr VXUINT32 VX_S_SKIP_ALL = 2;
// The three VX_E_ codes from here lie between VX_S_ codes, so no single comparison separates
// errors from the rest: a test for status >= 3 would also catch VX_S_NEED_PASSWORD, which is 6.
inline constexpr VXUINT32 VX_E_CANCEL = 3;
inline constexpr VXUINT32 VX_E_ABORT = 4;
inline constexpr VXUINT32 VX_E_FAIL = 5;
inline constexpr VXUINT32 VX_S_NEED_PASSWORD = 6;
inline constexpr VXUINT32 VX_S_NEED_RECIPIENTS = 7;
inline constexpr VXUINT32 VX_S_NO_PASSWORD_LISTENER = 8;
inline constexpr VXUINT32 VX_S_NEED_RECIPIENTS_OR_PASSWORD = 9;
inline constexpr VXUINT32 VX_S_NEED_RECIPIENTS_AND_PASSWORD = 10;
// The skip states do not form one range: they are 1, 2 and 11 to 16. A test for skipping has to
// cover both groups and stop before 17.
inline constexpr VXUINT32 VX_S_SKIP_ENCRYPTED = 11;
inline constexpr VXUINT32 VX_S_SKIP_NOT_FOUND = 12;
inline constexpr VXUINT32 VX_S_SKIP_EXISTS = 13;
inline constexpr VXUINT32 VX_S_SKIP_NEWER = 14;
inline constexpr VXUINT32 VX_S_SKIP_SAME_DATE = 15;
inline constexpr VXUINT32 VX_S_SKIP_FILTERED = 16;
inline constexpr VXUINT32 VX_S_INCREMENT_NAME = 17;

// General errors.
inline constexpr VXUINT32 VX_E_GENERAL = 100;
inline constexpr VXUINT32 VX_E_OUT_OF_MEMORY = 101;
inline constexpr VXUINT32 VX_E_NULL_POINTER = 102;
inline constexpr VXUINT32 VX_E_NOT_INITIALIZED = 103;
// Also the default status of a ByteReader that is read past its end, so a parser that passes no
// status of its own reports short input as a bad parameter. vxZipTimestampArchiveEx raises it for
// a null session, an archive or options object without the needed interface, options that hold no
// signature, and nonzero flags.
inline constexpr VXUINT32 VX_E_INVALID_PARAMETER = 104;
inline constexpr VXUINT32 VX_E_INVALID_SEQUENCE = 105;
inline constexpr VXUINT32 VX_E_UNSUPPORTED_VERSION = 106;
inline constexpr VXUINT32 VX_E_UNICODE = 107;
inline constexpr VXUINT32 VX_E_LOCALE_FORMAT = 108;
inline constexpr VXUINT32 VX_E_UNKNOWN_EXCEPTION = 109;

// Streams.
inline constexpr VXUINT32 VX_E_STREAM_ERROR = 200;
inline constexpr VXUINT32 VX_E_STREAM_CLOSED = 201;
inline constexpr VXUINT32 VX_E_STREAM_FULL = 202;
inline constexpr VXUINT32 VX_E_STREAM_SEGMENT_NOT_FOUND = 203;
inline constexpr VXUINT32 VX_E_STREAM_WRITE_TOO_LARGE = 204;
// 205 is unassigned, and so is 210 further down. As each value is explicit, the gaps shift
// nothing.
inline constexpr VXUINT32 VX_E_STREAM_CANNOT_SEEK = 206;
inline constexpr VXUINT32 VX_E_STREAM_CANNOT_READ = 207;
inline constexpr VXUINT32 VX_E_STREAM_CANNOT_WRITE = 208;
inline constexpr VXUINT32 VX_E_STREAM_CANNOT_SET_SIZE = 209;
inline constexpr VXUINT32 VX_E_STREAM_CANNOT_COPY = 211;

// Files.
inline constexpr VXUINT32 VX_E_FILE_ERROR = 300;
inline constexpr VXUINT32 VX_E_FILE_EXISTS = 301;
inline constexpr VXUINT32 VX_E_FILE_NOT_FOUND = 302;
inline constexpr VXUINT32 VX_E_FILE_PATH_NOT_FOUND = 303;
// Seeking, reading and writing have codes here and in the stream block, for instance 304 for a
// file and 206 for a stream. A handler that means both must test both.
inline constexpr VXUINT32 VX_E_FILE_CANNOT_SEEK = 304;
inline constexpr VXUINT32 VX_E_FILE_CANNOT_READ = 305;
inline constexpr VXUINT32 VX_E_FILE_CANNOT_WRITE = 306;
inline constexpr VXUINT32 VX_E_FILE_ACCESS_DENIED = 307;
inline constexpr VXUINT32 VX_E_FILE_SHARE_VIOLATION = 308;
inline constexpr VXUINT32 VX_E_FILE_WRITE_PROTECT = 309;
inline constexpr VXUINT32 VX_E_FILE_DISK_FULL = 310;
inline constexpr VXUINT32 VX_E_FILE_CANNOT_CREATE_DEVICE = 311;
inline constexpr VXUINT32 VX_E_FILE_CANNOT_CREATE_LINK = 312;
inline constexpr VXUINT32 VX_E_FILE_CANNOT_CREATE_PIPE = 313;
inline constexpr VXUINT32 VX_E_FILE_CURRENT_DIRECTORY = 314;
inline constexpr VXUINT32 VX_E_FILE_QUOTA = 315;
inline constexpr VXUINT32 VX_E_FILE_LINK_LOOP = 316;
inline constexpr VXUINT32 VX_E_FILE_CANNOT_DELETE = 317;
inline constexpr VXUINT32 VX_E_FILE_TOO_BIG = 318;
inline constexpr VXUINT32 VX_E_FILE_CANNOT_CREATE_SOCKET = 319;
inline constexpr VXUINT32 VX_E_FILE_WIPE_SERVICE = 320;
inline constexpr VXUINT32 VX_E_FILE_WIPE_NOT_INSTALLED = 321;
inline constexpr VXUINT32 VX_E_FILE_WIPE_UNAVAILABLE = 322;
inline constexpr VXUINT32 VX_E_FILE_TIMEOUT = 323;
inline constexpr VXUINT32 VX_E_FILE_IS_DIRECTORY = 324;
inline constexpr VXUINT32 VX_E_FILE_CANNOT_CONNECT = 325;
inline constexpr VXUINT32 VX_E_FILE_CANNOT_ACCESS = 326;
inline constexpr VXUINT32 VX_E_FILE_NAME_TOO_LONG = 327;
/// A file to be shredded has another name still, which keeps its data: only the name that goes is removed.
inline constexpr VXUINT32 VX_E_FILE_WIPE_LINKED = 328;

// Compression.
inline constexpr VXUINT32 VX_E_COMPRESS_ERROR = 400;
inline constexpr VXUINT32 VX_E_COMPRESS_INIT = 401;
inline constexpr VXUINT32 VX_E_COMPRESS_PROCESS = 402;
inline constexpr VXUINT32 VX_E_COMPRESS_FINISH = 403;
inline constexpr VXUINT32 VX_E_COMPRESS_BAD_DATA = 404;
inline constexpr VXUINT32 VX_E_COMPRESS_PREMATURE_END = 405;
/// Bytes after the end of the last compressed stream begin no further stream.
inline constexpr VXUINT32 VX_E_COMPRESS_TRAILING_DATA = 406;

// Cryptography.
inline constexpr VXUINT32 VX_E_CRYPTO_ERROR = 500;
inline constexpr VXUINT32 VX_E_CRYPTO_INIT = 501;
inline constexpr VXUINT32 VX_E_CRYPTO_MISSING_HEADER = 502;
inline constexpr VXUINT32 VX_E_CRYPTO_NO_PROVIDER = 503;
inline constexpr VXUINT32 VX_E_CRYPTO_CREATE_KEY = 504;
inline constexpr VXUINT32 VX_E_CRYPTO_EXPORT_KEY = 505;
inline constexpr VXUINT32 VX_E_CRYPTO_IMPORT_KEY = 506;
inline constexpr VXUINT32 VX_E_CRYPTO_BAD_HEADER = 507;
inline constexpr VXUINT32 VX_E_CRYPTO_BAD_DATA = 508;
inline constexpr VXUINT32 VX_E_CRYPTO_NO_ALGORITHM = 509;
inline constexpr VXUINT32 VX_E_CRYPTO_NOT_FIPS = 510;
inline constexpr VXUINT32 VX_E_CRYPTO_FIPS_MODE = 511;
inline constexpr VXUINT32 VX_E_CRYPTO_LUHN = 512;
inline constexpr VXUINT32 VX_E_CRYPTO_NO_DATA = 513;

// Archives of any format.
inline constexpr VXUINT32 VX_E_ARCHIVE_ERROR = 1000;
inline constexpr VXUINT32 VX_E_ARCHIVE_INVALID_TYPE = 1001;
inline constexpr VXUINT32 VX_E_ARCHIVE_CHECKSUM = 1002;
inline constexpr VXUINT32 VX_E_ARCHIVE_READ_ONLY = 1003;
inline constexpr VXUINT32 VX_E_ARCHIVE_DUPLICATE_ITEM = 1005;
inline constexpr VXUINT32 VX_E_ARCHIVE_ITEM_NOT_FOUND = 1007;
// Time-stamping raises this for an archive that has no file name or consists of more than one
// segment, since it works by replacing a single named file.
inline constexpr VXUINT32 VX_E_ARCHIVE_CANNOT_MODIFY = 1008;
inline constexpr VXUINT32 VX_E_ARCHIVE_INVALID_FORMAT = 1009;
inline constexpr VXUINT32 VX_E_ARCHIVE_INVALID_NAME = 1010;
inline constexpr VXUINT32 VX_E_ARCHIVE_TOO_MANY_ITEMS = 1011;
inline constexpr VXUINT32 VX_E_ARCHIVE_EMPTY = 1012;
inline constexpr VXUINT32 VX_E_ARCHIVE_CANNOT_MOVE_TEMP = 1013;
inline constexpr VXUINT32 VX_E_ARCHIVE_REENCRYPT_PASSWORD = 1014;
inline constexpr VXUINT32 VX_E_ARCHIVE_REENCRYPT_RECIPIENTS = 1015;
// Raised when a time-stamp is renewed and the end record, read afresh from the file, is missing or
// gives another record offset than the open reader holds. Going on would combine offsets from two
// different states of the file.
inline constexpr VXUINT32 VX_E_ARCHIVE_SOURCE_CHANGED = 1016;
// Time-stamping reports an archive file that it cannot stat with this code, not with
// VX_E_FILE_NOT_FOUND (302).
inline constexpr VXUINT32 VX_E_ARCHIVE_SOURCE_NOT_FOUND = 1017;
inline constexpr VXUINT32 VX_E_ARCHIVE_TOO_DEEP = 1018;
inline constexpr VXUINT32 VX_E_ARCHIVE_SIZE = 1019;

// ZIP.
inline constexpr VXUINT32 VX_E_ZIP_ERROR = 1100;
inline constexpr VXUINT32 VX_E_ZIP_LOCAL_HEADER = 1101;
inline constexpr VXUINT32 VX_E_ZIP_CENTRAL_HEADER = 1102;
inline constexpr VXUINT32 VX_E_ZIP_CENTRAL_END = 1103;
inline constexpr VXUINT32 VX_E_ZIP_AV_SIGNATURE = 1104;
inline constexpr VXUINT32 VX_E_ZIP_SIGNATURE = 1105;
inline constexpr VXUINT32 VX_E_ZIP_UNSUPPORTED_METHOD = 1106;
inline constexpr VXUINT32 VX_E_ZIP_AE_HMAC = 1107;
inline constexpr VXUINT32 VX_E_ZIP_UNSUPPORTED_VERSION = 1108;
inline constexpr VXUINT32 VX_E_ZIP_EXTRA_TOO_LARGE = 1109;
inline constexpr VXUINT32 VX_E_ZIP_SIGNATURE_HASH = 1110;
inline constexpr VXUINT32 VX_E_ZIP_SIGNATURE_VERSION = 1111;
// Raised among others when renewing a time-stamp copies fewer bytes than lie before the
// signatures. If the signatures start at 5000 and the copy ends after 4200, the new archive would
// be incomplete, so nothing more is written.
inline constexpr VXUINT32 VX_E_ZIP_TRUNCATED = 1112;
inline constexpr VXUINT32 VX_E_ZIP_STREAMING_FNE = 1113;
inline constexpr VXUINT32 VX_E_ZIP_ENCRYPTION_VERSION = 1114;
inline constexpr VXUINT32 VX_E_ZIP_ENCRYPTION_HEADER = 1115;
inline constexpr VXUINT32 VX_E_ZIP_STREAMING_STORED = 1116;
inline constexpr VXUINT32 VX_E_ZIP_SIGNATURE_CORRUPT = 1117;
inline constexpr VXUINT32 VX_E_ZIP_STREAMING_UNKNOWN_LENGTH = 1118;
inline constexpr VXUINT32 VX_E_ZIP_EVIDENCE_TIME = 1119;
inline constexpr VXUINT32 VX_E_ZIP_MISSING_SIGNATURES = 1120;
// Covers two cases in time-stamping: the options name no time-stamp URL, which is found before any
// work starts, or the saved archive turns out to have no evidence record. The second check is
// needed because a save succeeds even without its time-stamp.
inline constexpr VXUINT32 VX_E_ZIP_TIMESTAMP = 1121;
inline constexpr VXUINT32 VX_E_ZIP_DATA_DESCRIPTOR = 1122;

// The other formats.
inline constexpr VXUINT32 VX_E_TAR_ERROR = 1200;
inline constexpr VXUINT32 VX_E_TAR_READ_HEADER = 1201;
inline constexpr VXUINT32 VX_E_TAR_READ_CHECKSUM = 1202;
inline constexpr VXUINT32 VX_E_TAR_FILE_SIZE = 1203;
inline constexpr VXUINT32 VX_E_TAR_READ_MODE = 1204;
inline constexpr VXUINT32 VX_E_TAR_HEADER = 1205;
inline constexpr VXUINT32 VX_E_TAR_CHECKSUM = 1206;
inline constexpr VXUINT32 VX_E_TAR_TRUNCATED = 1207;
inline constexpr VXUINT32 VX_E_TAR_EMPTY = 1208;
// From TAR at 1200 to CAB at 1325 each format has a block of 25 numbers, so RAR owns 1225 to 1249
// and a further RAR code must stay below 1250.
inline constexpr VXUINT32 VX_E_RAR_ERROR = 1225;
inline constexpr VXUINT32 VX_E_RAR_HEADER = 1226;
inline constexpr VXUINT32 VX_E_RAR_OPEN_STREAM = 1228;
inline constexpr VXUINT32 VX_E_ARJ_ERROR = 1250;
inline constexpr VXUINT32 VX_E_ARJ_HEADER = 1251;
inline constexpr VXUINT32 VX_E_LZH_ERROR = 1275;
inline constexpr VXUINT32 VX_E_LZH_HEADER = 1276;
inline constexpr VXUINT32 VX_E_LZH_UNSUPPORTED_METHOD = 1277;
inline constexpr VXUINT32 VX_E_GZIP_ERROR = 1300;
inline constexpr VXUINT32 VX_E_GZIP_HEADER = 1301;
inline constexpr VXUINT32 VX_E_GZIP_UNSUPPORTED_METHOD = 1302;
inline constexpr VXUINT32 VX_E_CAB_ERROR = 1325;
inline constexpr VXUINT32 VX_E_CAB_HEADER = 1326;
inline constexpr VXUINT32 VX_E_CAB_CORRUPT = 1327;
inline constexpr VXUINT32 VX_E_CAB_UNSUPPORTED_METHOD = 1328;
inline constexpr VXUINT32 VX_E_CAB_OPEN_STREAM = 1329;
// The blocks of 25 resume here at 1400, with 7z following at 1425.
inline constexpr VXUINT32 VX_E_BINHEX_ERROR = 1400;
inline constexpr VXUINT32 VX_E_BINHEX_CHECKSUM = 1401;
inline constexpr VXUINT32 VX_E_BINHEX_FORMAT = 1402;
inline constexpr VXUINT32 VX_E_7Z_ERROR = 1425;
inline constexpr VXUINT32 VX_E_7Z_DATA = 1426;
inline constexpr VXUINT32 VX_E_7Z_METHOD = 1427;

// Certificates.
inline constexpr VXUINT32 VX_E_CERT_OPEN_STORE = 1600;
// This block has no general code: 1600 already names a specific failure, unlike 1000 or 1100,
// which open their blocks with a general error.
inline constexpr VXUINT32 VX_E_CERT_SAVE_STORE = 1601;

/// The summary of an operation that went on after reporting problems with single items.
inline constexpr VXUINT32 VX_E_PROBLEMS_REPORTED = 0xFFFFFFF0;

/// The fixed English text of a status, or "Unknown".
VXCSTR vxGetErrorMessage(VXUINT32 status) noexcept;
