#pragma once

#include <Arcavel/VXArchiveType.h>
#include <Arcavel/VXCompressMethod.h>
#include <Arcavel/VXCryptoAlg.h>
#include <Arcavel/VXFileWipe.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXSignatureList.h>

class VXSfxEngine;
class VXSfxOptions;

/// @name Archive option flags
/// @{
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_KEEP_SFX = 0x1;     ///< A rewritten archive keeps its self-extractor stub.
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_SEQUENTIAL = 0x2;   ///< No seeking, and no directory read in advance.
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_REFUSE_EMPTY = 0x4; ///< Saving an archive without entries fails.
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_NEW_DIRECTORY_ENCRYPTION =
    0x8; ///< That of the source, and its recipients, are not carried over.
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_UTF8 = 0x10;     ///< Names and comments are written in UTF-8.
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_NO_SHARE = 0x20; ///< The archive file is opened without sharing.
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_ARMOR = 0x40;    ///< An OpenPGP message is written as text.
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_STREAMED = 0x80; ///< Written in one pass, with data descriptors.
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_USE_PGP_NAME =
    0x100; ///< An OpenPGP message is extracted under the name stored in it.
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_NEW_CRYPT_INFO =
    0x200; ///< The source's encryption summary is not carried over.
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_ADJUST_OFFSETS =
    0x400; ///< Stored offsets leave out data put in front of the archive.
inline constexpr VXUINT32 VX_ARCHIVE_OPTION_HOLD_MOVED_SOURCES =
    0x800; ///< A save leaves the sources of a move for `VXDelayArchive::removeMovedSources`.
/// @}

/// @name Which extra records ZIP headers get
/// @{
inline constexpr VXUINT16 VX_EXTRA_DATA_LOCAL = 0x1;      ///< Local headers get the records that belong there.
inline constexpr VXUINT16 VX_EXTRA_DATA_LOCAL_ALL = 0x2;  ///< Local headers get all the others too.
inline constexpr VXUINT16 VX_EXTRA_DATA_ATTRIBUTES = 0x4; ///< Extended times, owners and modes are stored and used.
/// @}

/// @name Segment sizes that are no sizes
/// @{
inline constexpr VXUINT64 VX_SEGMENT_SIZE_NONE = 0;            ///< One file.
inline constexpr VXUINT64 VX_SEGMENT_SIZE_AUTO = ~VXUINT64{0}; ///< One file, but spanned on a removable drive.
/// @}

/// The date that a saved archive file is given.
enum VX_ARCHIVE_DATE : VXUINT32 {
    VX_ARCHIVE_DATE_NONE = 0,
    VX_ARCHIVE_DATE_NEWEST = 1,
    VX_ARCHIVE_DATE_OLDEST = 2,
    VX_ARCHIVE_DATE_RETAIN = 3,
};

/// How a removable volume is prepared for a spanned archive.
enum VX_DISK_FMT : VXUINT32 {
    VX_DISK_FMT_NONE = 0,
    VX_DISK_FMT_FULL = 1,
    VX_DISK_FMT_QUICK = 2,
    VX_DISK_FMT_WIPE = 3,
};

/// Settings of an archive as a whole. Not locked: fill it in, then only read it.
/// The engine's options offer all four interfaces of this family.
class VXArchiveOptions
    : public VXInterface<VXArchiveOptions, VX_IID_ARCHIVE_OPTIONS, VXSignatureList, VXPersistentObject> {
public:
    /// Back to the defaults, which are the same for every type. Only the self-extractor stays.
    virtual void reset(VX_ARCHIVE_TYPE type) = 0;

    /// `VX_ARCHIVE_OPTION_*` bits.
    virtual VXUINT32 getFlags() const = 0;
    virtual void setFlags(VXUINT32 flags) = 0;
    /// `VX_AUTH_*` bits.
    virtual VXUINT16 getAuthMethod() const = 0;
    virtual void setAuthMethod(VXUINT16 method) = 0;
    /// `VX_EXTRA_DATA_*` bits.
    virtual VXUINT16 getExtraData() const = 0;
    virtual void setExtraData(VXUINT16 selection) = 0;

    virtual VX_ARCHIVE_DATE getArchiveDate() const = 0;
    virtual void setArchiveDate(VX_ARCHIVE_DATE date) = 0;
    virtual VX_FILE_WIPE getFileWipe() const = 0;
    /// Raises `VX_E_INVALID_PARAMETER` for an unknown method.
    virtual void setFileWipe(VX_FILE_WIPE method) = 0;
    virtual VX_DISK_FMT getFormatOption() const = 0;
    /// An unknown value is taken as `VX_DISK_FMT_NONE`.
    virtual void setFormatOption(VX_DISK_FMT format) = 0;

    virtual VXUINT64 getItemLimit() const = 0;
    virtual void setItemLimit(VXUINT64 count) = 0;
    virtual VXUINT64 getItemSizeLimit() const = 0;
    virtual void setItemSizeLimit(VXUINT64 size) = 0;
    /// The size at which the archive is split, or a `VX_SEGMENT_SIZE_*` value.
    virtual VXUINT64 getSegmentSize() const = 0;
    virtual void setSegmentSize(VXUINT64 size) = 0;

    virtual VXPtr<VXSfxEngine> getSfxEngine() const = 0;
    virtual VXPtr<VXSfxOptions> getSfxOptions() const = 0;
    /// Either may be null.
    virtual void setSfxEngine(VXSfxEngine* engine, VXSfxOptions* options) = 0;

    virtual VXCSTR getTempPath() const = 0;
    /// Anything but an existing folder stands for the system's folder for temporary files.
    virtual void setTempPath(VXCSTR path) = 0;
};

/// Adds how the central directory is compressed, encrypted and hashed. Pointers for results may be null.
class VXArchiveOptionsCD : public VXInterface<VXArchiveOptionsCD, VX_IID_ARCHIVE_OPTIONS_CD, VXArchiveOptions> {
public:
    virtual VX_COMPRESS_METHOD getCompressMethodID(VXUINT16* level, VXUINT16* options) const = 0;
    virtual void setCompressMethodID(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options) = 0;

    virtual VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const = 0;
    /// As for items, except that the AE-1 and AE-2 formats cannot protect a directory.
    virtual void setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags) = 0;

    virtual VX_HASH_ALG getHashAlg() const = 0;
    /// Raises `VX_E_INVALID_PARAMETER` for an algorithm that ZIP has no id for.
    virtual void setHashAlg(VX_HASH_ALG algorithm) = 0;
};

class VXArchiveOptions2 : public VXInterface<VXArchiveOptions2, VX_IID_ARCHIVE_OPTIONS2, VXArchiveOptionsCD> {
public:
    /// The time-stamp authority; null or empty when there is none.
    virtual VXCSTR getTimestampURL() const = 0;
    virtual void setTimestampURL(VXCSTR url) = 0;
};

class VXArchiveOptions3 : public VXInterface<VXArchiveOptions3, VX_IID_ARCHIVE_OPTIONS3, VXArchiveOptions2> {
public:
    virtual VXUINT32 getThreadLimit() const = 0;
    /// At most 16; 0 stands for the default of 8.
    virtual void setThreadLimit(VXUINT32 count) = 0;

    /// How much of an item each thread keeps in memory before it spills to a file.
    virtual VXUINT32 getThreadBufferSize() const = 0;
    /// At most 1 GiB; 0 stands for 32 KiB.
    virtual void setThreadBufferSize(VXUINT32 size) = 0;
};

VXPtr<VXArchiveOptions> vxCreateArchiveOptions(VX_ARCHIVE_TYPE type);
