#pragma once

#include <Arcavel/VXCreateArchive.h>
#include <Arcavel/VXDataLink.h>

/// The editable archive: it records changes in memory, and writes a complete new archive when it is saved. Until then
/// it lists and extracts as if the changes had been made. It answers the interface ids of the reader that it was opened
/// over. Edited by one thread at a time; contexts, folders and options may be null.
class VXDelayArchive
    : public VXInterface<VXDelayArchive, VX_IID_DELAY_ARCHIVE, VXExtractArchiveFile, VXArchiveAddFile> {
public:
    static constexpr VXUINT32 ALLOW_EDIT = 0x1;
    static constexpr VXUINT32 ALLOW_SAVE = 0x2;    ///< Over its source.
    static constexpr VXUINT32 ALLOW_SAVE_AS = 0x4; ///< Anywhere else.
    static constexpr VXUINT32 MODIFIED = 0x10;

    /// Without `recompute`, the last answer. With it, `ALLOW_SAVE` also tells whether the format can hold the items.
    virtual VXUINT32 getDelayFlags(VXBOOL recompute) = 0;
    virtual void setComment(VXCSTR comment) = 0;

    /// Makes the folder that `stat` describes, or returns the one that is there. Null in a format without folders.
    virtual VXArchiveFolderItem* addFolder(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                           VXItemOptions* options) = 0;
    /// Adds an item whose data will come from `link`. `flags` are `VX_ADD_*` bits. Null when an existing item stays.
    virtual VXArchiveItem* addLink(VXArchiveContext* context, VXStat& stat, VXDataLink* link, VXArchiveFolder* folder,
                                   VXItemOptions* options, VXUINT32 flags) = 0;
    /// A link to the item's data that is good while this archive is open.
    virtual VXDataLinkPtr createLocalLink(VXArchiveItem* item) = 0;
    /// A link by names; empty when the data have no name.
    virtual VXDataLinkPtr createRemoteLink(VXArchiveItem* item) = 0;

    /// Changes what is given, and clears a mark for deletion. Returns the item that now stands in its place, which may
    /// be another object. `stat` comes back without its name marked.
    virtual VXArchiveItem* modifyItem(VXArchiveContext* context, VXArchiveItem* item, VXStat* stat,
                                      VXArchiveFolder* folder, VXDataLink* link, VXItemOptions* options) = 0;
    /// Sets and clears item flags; `VX_ITEM_FLAG_DELETED` is how items are deleted. Returns the number of items.
    virtual VXUINT32 modifyItemFlags(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 set, VXUINT32 clear,
                                     VXBOOL recursive) = 0;
    /// Moves the item to the path `newName` below `folder`.
    virtual VXArchiveItem* renameItem(VXArchiveContext* context, VXArchiveItem* item, VXArchiveFolder* folder,
                                      VXCSTR newName) = 0;

    /// Writes the archive to `fileName` (null: its source), removes the source files of moved items (but see
    /// `removeMovedSources`), and goes on as the
    /// written archive. When that is the source, under whatever name, it is replaced in one step: after any failure the
    /// file holds the old archive or the complete new one. A source file is removed only once its data are on disk.
    /// `stat` gives the file its mode and owner. `itemOptions` is not read.
    virtual void save(VXArchiveContext* context, VXCSTR fileName, const VXStat* stat, VXArchiveOptions* options,
                      VXItemOptions* itemOptions, VX_ITEM_SORT sort) = 0;
    /// Removes the source files of moved items that the last save left in place under
    /// `VX_ARCHIVE_OPTION_HOLD_MOVED_SOURCES`, as the save would have removed them, and once only: for an archive that
    /// is of use only once it has been sent away. Nothing when there are none. They stay if the archive is closed
    /// first, or saved again.
    virtual void removeMovedSources() = 0;
    /// Writes the archive to another file and leaves this one as it is. Returns the copy, when it is read back. The
    /// copy is a new file: the umask holds, also over the mode of `stat`.
    virtual VXPtr<VXDelayArchive> saveCopy(VXArchiveContext* context, VXCSTR fileName, const VXStat* stat,
                                           VX_ARCHIVE_TYPE type, VXArchiveOptions* options, VXItemOptions* itemOptions,
                                           VX_ITEM_SORT sort) = 0;
    /// The same into a stream, which is closed afterwards.
    virtual VXPtr<VXDelayArchive> saveCopyStream(VXArchiveContext* context, VXStream* stream, VX_ARCHIVE_TYPE type,
                                                 VXArchiveOptions* options, VXItemOptions* itemOptions,
                                                 VX_ITEM_SORT sort) = 0;
};

using VXDelayArchivePtr = VXPtr<VXDelayArchive>;

/// Opens an archive for editing. Without a file or stream it is new and empty. The context and options may be null.
VXDelayArchivePtr vxOpenDelayFile(VXSession* session, VXArchiveContext* context, VXCSTR fileName, VX_ARCHIVE_TYPE type,
                                  VXArchiveOptions* options);
VXDelayArchivePtr vxOpenDelayStream(VXSession* session, VXArchiveContext* context, VXStream* stream,
                                    VX_ARCHIVE_TYPE type, VXArchiveOptions* options);
