#pragma once

#include <Arcavel/VXArchiveItem.h>
#include <Arcavel/VXArchiveType.h>

#include <memory>

class VXArchiveOptions;
class VXSession;

/// A sort key, optionally combined with modifiers. Items with equal keys are ordered by name.
using VX_ITEM_SORT = VXUINT32;
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_NONE = 0; ///< The collection's own order: folders, then files.
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_NAME = 1;
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_EXTENSION = 2;
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_SIZE = 3;
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_DATE = 4;
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_COMPRESS_SIZE = 5;
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_RATIO = 6;
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_METHOD = 7;
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_CHECKSUM = 8;
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_COMMENT = 9;
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_POSITION = 10;        ///< The order in which the items are stored.
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_FULL_PATH = 0x1000;   ///< With the name key only.
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_COLLATE = 0x2000;     ///< With a text key: by the locale's rules.
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_IGNORE_CASE = 0x4000; ///< With a text key, instead of collating.
inline constexpr VX_ITEM_SORT VX_ITEM_SORT_DESCENDING = 0x8000;

/// For `findItem`: a symbolic link to a folder does not stand for that folder.
inline constexpr VXUINT32 VX_FIND_NO_LINKS = 0x8000000;

/// @name Archive flags
/// @{
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_CASE_SENSITIVE = 0x1;
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_MULTI_SEGMENT = 0x2;
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_SOLID = 0x4;      ///< Items can be read only in stored order.
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_SEQUENTIAL = 0x8; ///< No seeking, and no directory read in advance.
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_SFX = 0x10;       ///< A self-extractor stub precedes the archive.
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_FLAT = 0x20;      ///< The format stores neither folders nor paths.
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_NO_REOPEN = 0x40; ///< A saved archive is not opened again for reading.
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_SPANNED = 0x80;   ///< The segments are removable volumes.
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_MULTITHREADED = 0x100;
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_STREAMED = 0x200;  ///< Written in one pass, with data descriptors.
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_TEMP_FILE = 0x400; ///< For the factories: write to a temporary file first.
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_FILE_ADDER =
    0x800; ///< For the factories: wrap the writer in a file-level adder.
/// For the factories: a split set takes the place of an older one of its name, once it is complete.
inline constexpr VXUINT32 VX_ARCHIVE_FLAG_REPLACE_SET = 0x1000;
/// @}

/// Walks a collection. It holds neither the collection nor its items: the collection must outlive the
/// iterator and must not lose items meanwhile.
class VXIterator : public VXInterface<VXIterator, VX_IID_ITERATOR> {
public:
    virtual void reset() = 0;
    virtual bool hasNext() = 0;
    /// Null after the last item.
    virtual VXArchiveItem* next() = 0;
};

/// Items that can be counted, walked and looked up. The items returned carry no new reference.
///
/// `type` selects with `VX_ITEM_FLAG_FOLDER`, `VX_ITEM_FLAG_NON_FOLDER` and `VX_ITEM_FLAG_HAS_ALT_STREAMS`
/// (for alternate streams). An item answers this interface's id only with its alternate streams.
class VXItemCollection : public VXInterface<VXItemCollection, VX_IID_ITEM_COLLECTION> {
public:
    /// Walks the selected items, each folder before its contents if `recurse`. Any further item flags in `type`
    /// are required (at least one of them), those in `excludeMask` forbidden; the contents of a folder that is
    /// passed over are still visited. A folder returns no iterator for a `type` of 0.
    virtual VXPtr<VXIterator> itemIterator(VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask) = 0;
    virtual VXUINT32 itemCount(VXUINT32 type, bool recurse) = 0;
    /// The selected folders come first, then the files. Null beyond the last.
    virtual VXArchiveItem* getItem(VXUINT32 index, VXUINT32 type) = 0;
    /// Null when there is no such item. `flags` is a `type`, plus `VX_FIND_NO_LINKS`.
    virtual VXArchiveItem* findItem(VXCSTR path, VXUINT32 flags) = 0;
};

class VXArchiveFolder : public VXInterface<VXArchiveFolder, VX_IID_ARCHIVE_FOLDER, VXItemCollection> {};

/// A folder that is itself an item: every folder but the root.
class VXArchiveFolderItem
    : public VXInterface<VXArchiveFolderItem, VX_IID_ARCHIVE_FOLDER_ITEM, VXArchiveItem, VXArchiveFolder> {};

/// An open archive, which is the root of its items. Implemented by every reader and writer.
class VXArchiveRootFolder : public VXInterface<VXArchiveRootFolder, VX_IID_ARCHIVE_ROOT_FOLDER, VXArchiveFolder> {
public:
    virtual VX_ARCHIVE_TYPE getArchiveType() const = 0;
    /// `VX_ARCHIVE_FLAG_*` bits.
    virtual VXUINT32 getArchiveFlags() const = 0;
    virtual void setArchiveFlags(VXUINT32 flags) = 0;

    virtual VXSession* getSession() const = 0;
    virtual VXArchiveOptions* getArchiveOptions() const = 0;
    /// The options of a call that passes none.
    virtual VXItemOptions* getItemOptions() const = 0;

    virtual VXCSTR getComment() const = 0;
    virtual VXUINT32 getSegmentCount() const = 0;
    /// Totals over all items.
    virtual VXUINT64 getSize() = 0;
    virtual VXUINT64 getCompressSize() = 0;
    /// As `VXStream::getStat`, for the stream that holds the archive.
    virtual VXUINT32 getStat(VXStat* stat) = 0;

    /// For a writer whose output is an item of another archive (tar in OpenPGP), the writer of that archive.
    virtual VXPtr<VXArchiveRootFolder> getOuterArchive() { return {}; }

    /// Stands for this archive without holding it. Unlike its address, it is never that of a later archive,
    /// and it expires when the archive goes.
    std::weak_ptr<const void> getIdentity() const { return m_identity; }

private:
    const std::shared_ptr<const void> m_identity = std::make_shared<char>();
};

/// Marks the reader of an OpenPGP message. The reader of an archive inside the message answers this id with it.
class VXOpenPGPArchive : public VXInterface<VXOpenPGPArchive, VX_IID_OPENPGP_ARCHIVE> {};
