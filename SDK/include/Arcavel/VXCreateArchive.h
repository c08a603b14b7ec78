#pragma once

#include <Arcavel/VXExtractArchive.h>

/// An archive being written: each item goes to the output as it is added. It ends with `save` or `abort`.
///
/// An item is named by `stat`, relative to `folder` (null: the root), and the writer may change `stat`. Null options
/// stand for the writer's own. Contexts may be null. The items returned carry no new reference.
class VXCreateArchive : public VXInterface<VXCreateArchive, VX_IID_CREATE_ARCHIVE, VXArchiveRootFolder> {
public:
    virtual void setComment(VXCSTR comment) = 0;

    /// Opens an item whose data the caller writes into `data`, and ends with `addItemEnd`.
    virtual VXArchiveItem* addItemBegin(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                        VXStreamPtr& data, VXItemOptions* options) = 0;
    /// Without `commit`, the open item is taken back.
    virtual void addItemEnd(VXArchiveContext* context, VXBOOL commit) = 0;
    /// `source` is null for an empty file, a link or a special file.
    virtual VXArchiveItem* addItem(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXStream* source,
                                   VXItemOptions* options) = 0;
    /// Null in a format without folders.
    virtual VXArchiveFolderItem* addFolder(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                           VXItemOptions* options) = 0;
    /// Copies an item of another archive, as it is stored where format and options allow. `stat` may be null.
    virtual VXArchiveItem* addExistingItem(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                           VXArchiveItem* sourceItem, VXArchiveFolder* folder, VXStat* stat,
                                           VXItemOptions* options) = 0;

    /// Gives the archive up and deletes what was written; the result tells whether that worked. May be repeated.
    virtual VXUINT32 abort(VXArchiveContext* context) = 0;
    /// Finishes the archive and returns a reader over it, or an empty pointer when the output cannot be read back or
    /// `VX_ARCHIVE_FLAG_NO_REOPEN` is set. After a failure the caller aborts.
    virtual VXExtractArchivePtr save(VXArchiveContext* context) = 0;
};

using VXCreateArchivePtr = VXPtr<VXCreateArchive>;

/// @name Flags of the operations that add from the file system
/// @{
inline constexpr VXUINT32 VX_ADD_RECURSE = 0x1;
inline constexpr VXUINT32 VX_ADD_REUSE_FOLDER = 0x2; ///< A folder that the archive already has stays as it is.
inline constexpr VXUINT32 VX_ADD_USE_PATH = 0x4;     ///< Store the path that the options ask for, not the bare name.
inline constexpr VXUINT32 VX_ADD_SHARE_WRITE = 0x40; ///< Others may write to the file while it is read.
/// @}

/// Adds files of the file system below `folder` (null: the root). The archive's own file is never added.
/// `options`, `filter` and the context may be null.
class VXArchiveAddFile {
public:
    /// In `fileName` a backslash makes the next character literal. `itemName`, when given, is stored instead.
    /// Returns null when nothing was added: there is no such file, or the filter or a listener refused it.
    virtual VXArchiveItem* addFile(VXArchiveContext* context, VXCSTR fileName, VXArchiveFolder* folder, VXCSTR itemName,
                                   VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags) = 0;
    /// Returns the number of items added. A folder that cannot be listed is reported as `VX_PROGRESS_SAVE_ITEM_LINK`.
    virtual VXUINT32 addFilePattern(VXArchiveContext* context, VXCSTR pattern, VXArchiveFolder* folder,
                                    VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags) = 0;

protected:
    ~VXArchiveAddFile() = default;
};

/// A writer that also adds from the file system.
class VXCreateArchiveFile
    : public VXInterface<VXCreateArchiveFile, VX_IID_CREATE_ARCHIVE_FILE, VXCreateArchive, VXArchiveAddFile> {
public:
    /// `save`, with a reader that can extract to the file system. `flags` must be 0.
    virtual VXExtractArchiveFilePtr saveFile(VXArchiveContext* context, VXUINT32 flags = 0) = 0;
};

using VXCreateArchiveFilePtr = VXPtr<VXCreateArchiveFile>;

/// Whether the archive as a whole is lost after this status, rather than one item.
VXBOOL vxIsCriticalCreateError(VXUINT32 status);
