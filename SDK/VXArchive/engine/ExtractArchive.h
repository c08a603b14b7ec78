#pragma once

#include "engine/TreeArchive.h"
#include "streams/DetachableSource.h"

#include <Arcavel/VXArchiveFormats.h>
#include <Arcavel/VXExtractArchive.h>
#include <Arcavel/VXLock.h>

/// The base of every archive reader. A format supplies `getArchiveType`, `loadDirectory` and `extractStream`.
///
/// The factory calls `initialize`, `initializeStream` and, unless the archive is sequential, `loadDirectory`.
/// Interface ids that the reader does not know are asked of its source stream.
class ExtractArchive
    : public VXInterface<ExtractArchive, VX_IID_EXTRACT_ARCHIVE_IMPL, TreeArchive<VXExtractArchive>, DetachableSource> {
public:
    /// Null options stand for the format's defaults. A writer that reopens its output passes that as `stream`, with
    /// its own tree as `rootFolder`, and nothing needs loading; without a stream the tree starts empty.
    virtual void initialize(VXSession* session, VXArchiveOptions* options, VXItemOptions* itemOptions, VXStream* stream,
                            ArchiveRootFolder* rootFolder);
    /// Makes `stream` the source. The archive becomes sequential when that can be neither positioned nor rewound.
    virtual VXBOOL initializeStream(VXStream* stream);
    /// Fills the tree. False when the source is no archive of this format.
    virtual VXBOOL loadDirectory(VXArchiveContext* context) = 0;
    /// Closes the source until `initializeStream` brings another.
    virtual void closeStream();
    /// Removes what the reader keeps in the context.
    virtual void clearContext(VXArchiveContext* context);

    void* getInterface(VXUINT32 id) override;
    /// `VX_ARCHIVE_FLAG_SFX` follows the tree's stub size, whatever is stored.
    VXUINT32 getArchiveFlags() const override;
    VXUINT32 getStat(VXStat* stat) override;

    VXUINT64 extractToStream(VXArchiveContext* context, VXArchiveItem* item, VXStream* target, VXUINT32 flags) override;
    /// Checks nothing itself. An item whose size was unknown learns it.
    VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target) override;
    /// Walks the loaded tree.
    VXUINT32 extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags) override;
    VXStreamPtr getSfxStream() override;

    VXBOOL lock(VXArchiveContext* context, VX_EXTRACT_LT kind) override;
    VXBOOL unlock(VXArchiveContext* context, VX_EXTRACT_LT kind) override;
    VXUINT32 queryLockCount(VX_EXTRACT_LT kind) override;

protected:
    /// The stream to read from: the context's own when it holds one for this reader, else the source.
    VXStreamPtr getArchiveStream(VXArchiveContext* context);
    /// Marks the targets of the tree's `linkCount` links with `VX_ITEM_FLAG_LINK_TARGET`.
    void establishLink(VXUINT32 linkCount);
    void setComment(VXCSTR comment);

    /// `target`, which may be null, behind the line-end translation of `flags` and the context's item hashing.
    /// Pass the result to `finishExtractTarget` after the last byte.
    VXStreamPtr prepareExtractTarget(VXArchiveContext* context, VXArchiveItem* item, VXStream* target, VXUINT32 flags);
    static void finishExtractTarget(VXStream* prepared);
    /// The flags that `extractStream` was given for `source`; 0 for any other stream.
    static VXUINT32 extractFlagsOf(VXStream* source);

    VXAutoCriticalSection m_lock;

private:
    VXUINT32 m_countedHolds = 0;
    VXUINT32 m_streamHolds = 0;
};
