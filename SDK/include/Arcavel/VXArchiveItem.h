#pragma once

#include <Arcavel/VXCompressMethod.h>
#include <Arcavel/VXCryptoAlg.h>
#include <Arcavel/VXObject.h>
#include <Arcavel/VXStat.h>

class VXArchiveFolder;
class VXArchiveRootFolder;
class VXItemOptions;

/// @name Item flags
/// `FOLDER`, `NON_FOLDER` and `HAS_ALT_STREAMS` double as the selectors of `VXItemCollection`.
/// @{
inline constexpr VXUINT32 VX_ITEM_FLAG_UNCHANGED = 0x1; ///< As it was read from its archive.
inline constexpr VXUINT32 VX_ITEM_FLAG_NEW = 0x2;
inline constexpr VXUINT32 VX_ITEM_FLAG_MODIFIED = 0x4; ///< Changes or replaces an item of the source archive.
inline constexpr VXUINT32 VX_ITEM_FLAG_DELETED = 0x8;
inline constexpr VXUINT32 VX_ITEM_FLAG_STATE_MASK = 0xF;
inline constexpr VXUINT32 VX_ITEM_FLAG_FOLDER = 0x10;
inline constexpr VXUINT32 VX_ITEM_FLAG_VIRTUAL = 0x20; ///< A folder without an entry of its own.
inline constexpr VXUINT32 VX_ITEM_FLAG_HAS_FOLDERS = 0x40;
inline constexpr VXUINT32 VX_ITEM_FLAG_NON_FOLDER = 0x80;
inline constexpr VXUINT32 VX_ITEM_FLAG_COMPRESS = 0x100;
inline constexpr VXUINT32 VX_ITEM_FLAG_ENCRYPT = 0x200;
inline constexpr VXUINT32 VX_ITEM_FLAG_SIGNED = 0x400;
inline constexpr VXUINT32 VX_ITEM_FLAG_TEXT = 0x800;
inline constexpr VXUINT32 VX_ITEM_FLAG_COPIED = 0x1000;  ///< Written as a copy of another archive's item.
inline constexpr VXUINT32 VX_ITEM_FLAG_RENAMED = 0x2000; ///< Its name, or anything else in its header, was changed.
inline constexpr VXUINT32 VX_ITEM_FLAG_LINK = 0x4000;
inline constexpr VXUINT32 VX_ITEM_FLAG_LINK_TARGET = 0x8000;
inline constexpr VXUINT32 VX_ITEM_FLAG_CLEAR_ARCHIVE_BIT = 0x10000; ///< Of its source file, after the save.
inline constexpr VXUINT32 VX_ITEM_FLAG_DELETE_SOURCE = 0x20000;     ///< Its source file goes after the save.
inline constexpr VXUINT32 VX_ITEM_FLAG_ALT_STREAM = 0x40000;
inline constexpr VXUINT32 VX_ITEM_FLAG_HAS_ALT_STREAMS = 0x80000; ///< It answers `VXItemCollection` with them.

inline constexpr VXUINT32 VX_ITEM_FILES_AND_FOLDERS = VX_ITEM_FLAG_FOLDER | VX_ITEM_FLAG_NON_FOLDER;
/// Any of these means that the archive has to be saved.
inline constexpr VXUINT32 VX_ITEM_FLAG_DIRTY_MASK =
    VX_ITEM_FLAG_NEW | VX_ITEM_FLAG_MODIFIED | VX_ITEM_FLAG_DELETED | VX_ITEM_FLAG_RENAMED;
/// @}

/// @name Which values of an item are meaningful
/// The low 16 bits of the usage mask are those of `VXStat`.
/// @{
inline constexpr VXUINT32 VX_ITEM_USAGE_CHECKSUM = 0x10000;
inline constexpr VXUINT32 VX_ITEM_USAGE_COMPRESS_METHOD = 0x20000;
inline constexpr VXUINT32 VX_ITEM_USAGE_COMPRESS_SIZE = 0x40000;
inline constexpr VXUINT32 VX_ITEM_USAGE_ENCRYPT_METHOD = 0x80000;
inline constexpr VXUINT32 VX_ITEM_USAGE_STREAM_OFFSET = 0x100000;
inline constexpr VXUINT32 VX_ITEM_USAGE_STREAM_SEGMENT = 0x200000;
/// @}

/// @name The `what` of `getStat` and `setStat`
/// @{
inline constexpr VXUINT16 VX_ITEM_STAT_FULL_NAME = 0x1; ///< The path instead of the item's own name.
inline constexpr VXUINT16 VX_ITEM_STAT_ALIGN_TIMES =
    0x2; ///< Extended times an hour or more from the header's date are moved to it.
inline constexpr VXUINT16 VX_ITEM_STAT_DOS_ONLY = 0x4; ///< Only the header's date and the DOS attributes.
/// @}

/// @name Which position is meant, in formats that keep two
/// @{
inline constexpr VXUINT16 VX_ITEM_POSITION_DATA = 0;
inline constexpr VXUINT16 VX_ITEM_POSITION_DIRECTORY = 0x1000;
/// @}

/// One entry of an archive: a file, a folder or a link.
///
/// An item knows only its own name; its path comes from the folders above it, which it points to without
/// holding them, so the archive must outlive any use of the item. One thread at a time.
class VXArchiveItem : public VXInterface<VXArchiveItem, VX_IID_ARCHIVE_ITEM> {
public:
    /// Null while the item is in no archive.
    virtual VXArchiveRootFolder* getArchive() const = 0;
    virtual VXArchiveFolder* getParentFolder() const = 0;

    /// `VX_ITEM_FLAG_*` bits.
    virtual VXUINT32 getFlags() const = 0;
    /// True when any of `flags` is set.
    bool hasFlag(VXUINT32 flags) const { return (getFlags() & flags) != 0; }
    /// `VX_ITEM_USAGE_*` bits and those of `VXStat`.
    virtual VXUINT32 getUsageMask() const = 0;

    /// The last component of the path.
    virtual VXCSTR getName() const = 0;
    /// Appends the path to `out`, after emptying that if `clear`. A folder's path ends in "/".
    /// Returns false when the path starts below `relativeTo`, true when it starts at the root.
    virtual bool getFullName(VXString& out, VXArchiveFolder* relativeTo, bool clear) const = 0;
    /// The path from the root.
    VXString getPath() const
    {
        VXString path;
        getFullName(path, nullptr, true);
        return path;
    }

    /// Fills in the name and the fields that the usage mask of `stat` asks for; afterwards the mask tells
    /// which were delivered. `what` holds `VX_ITEM_STAT_*` bits.
    virtual void getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const = 0;
    /// DOS bits in the low half, the UNIX mode in the high half.
    virtual VXUINT32 getAttributes() const = 0;
    virtual VXDate getDate(VX_DATE_TYPE type) const = 0;
    /// Null when there is none.
    virtual VXCSTR getComment() const = 0;
    virtual VXUINT64 getSize() const = 0;
    virtual VXUINT32 getCheckSum() const = 0;

    virtual VXUINT64 getCompressSize() const = 0;
    /// The percentage of the size that was saved; negative when the item grew.
    virtual float getCompressRatio() const = 0;
    virtual VX_COMPRESS_METHOD getCompressMethodID() const = 0;
    /// Puts the name into `out` and returns its text.
    virtual VXCSTR getCompressMethodName(VXString& out, VXUINT32 flags) const = 0;

    /// `keyLength` (in bits) and `flags` may be null.
    virtual VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const = 0;
    virtual VXCSTR getEncryptMethodName(VXString& out, VXUINT32 flags) const = 0;

    /// Where the item lies in its archive. `position` is a `VX_ITEM_POSITION_*` value.
    virtual VXUINT64 getStreamOffset(VXUINT16 position) const = 0;
    virtual VXUINT32 getStreamSegment(VXUINT16 position) const = 0;
};

/// An item that can be changed. What its format cannot store is dropped without complaint.
class VXArchiveItemUpdate : public VXInterface<VXArchiveItemUpdate, VX_IID_ARCHIVE_ITEM_UPDATE, VXArchiveItem> {
public:
    /// Clears the bits of `clear`, sets those of `set`, and returns the new flags.
    virtual VXUINT32 setFlags(VXUINT32 set, VXUINT32 clear) = 0;
    /// Does not move the item in its folder, which finds it by name: take it out first.
    virtual void setName(VXCSTR name) = 0;
    virtual void setParentFolder(VXArchiveFolder* parent) = 0;

    /// Takes the fields that the usage mask of `stat` marks.
    virtual void setStat(const VXStat& stat, VXUINT16 what) = 0;
    /// Also makes the item a folder or a file, as the attributes say.
    virtual void setAttributes(VXUINT32 attributes) = 0;
    virtual void setDate(const VXDate& date, VX_DATE_TYPE type) = 0;
    virtual void setComment(VXCSTR comment) = 0;
    virtual void setSize(VXUINT64 size) = 0;

    virtual void setOptions(VXItemOptions* options) = 0;
    virtual void setCompressSize(VXUINT64 size) = 0;
    virtual void setCompressMethodID(VX_COMPRESS_METHOD method) = 0;
    virtual void setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags) = 0;
    virtual void setStreamPosition(VXUINT64 offset, VXUINT32 segment, VXUINT16 position) = 0;
};
