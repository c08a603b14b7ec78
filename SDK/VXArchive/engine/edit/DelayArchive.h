#pragma once

#include "engine/ArchiveFiles.h"
#include "engine/TreeArchive.h"

#include <Arcavel/VXDelayArchive.h>
#include <Arcavel/VXLock.h>

#include <memory>

class DelayArchiveItem;

/// The editable archive. Its tree has folder nodes of its own but shares the items of the source reader: those that are
/// changed in small ways are changed in place, and the rest are replaced by a `DelayArchiveItem`.
///
/// The operations are spread over the DelayArchive*.cpp files by topic.
struct HeldMove;

class DelayArchive final : public TreeArchive<VXDelayArchive> {
public:
    /// `source` is null for a new archive, and null options stand for the defaults of the type.
    static VXDelayArchivePtr create(VXSession* session, VX_ARCHIVE_TYPE type, VXExtractArchive* source,
                                    VXArchiveOptions* options);
    DelayArchive(VXSession* session, VX_ARCHIVE_TYPE type);
    ~DelayArchive() override;

    void* getInterface(VXUINT32 id) override;
    VX_ARCHIVE_TYPE getArchiveType() const override { return m_type; }
    /// An empty comment shows that of the source, although a save writes it.
    VXCSTR getComment() const override;
    VXUINT32 getSegmentCount() const override;
    VXUINT32 getStat(VXStat* stat) override;
    VXUINT32 getDelayFlags(VXBOOL recompute) override;
    void setComment(VXCSTR comment) override;

    // Extracting
    VXStreamPtr extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags) override;
    VXUINT64 extractToStream(VXArchiveContext* context, VXArchiveItem* item, VXStream* target, VXUINT32 flags) override;
    VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target) override;
    /// Offers all items of the source, replaced ones too, and then the files that are not yet saved.
    VXUINT32 extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags) override;
    VXStreamPtr getSfxStream() override;
    VXUINT32 extractFile(VXArchiveContext* context, VXArchiveItem* item, VXCSTR destination, VXArchiveFolder* folder,
                         VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags) override;
    VXUINT32 extractFilePattern(VXArchiveContext* context, VXCSTR pattern, VXCSTR destination, VXArchiveFolder* folder,
                                VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags) override;
    VXUINT32 extractFileSet(VXArchiveContext* context, VXArchiveItemSet* set, VXCSTR destination,
                            VXArchiveFolder* folder, VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags,
                            VXUINT32 type, VXUINT32 excludeMask, VXUINT32 depth) override;
    VXBOOL lock(VXArchiveContext* context, VX_EXTRACT_LT kind) override;
    VXBOOL unlock(VXArchiveContext* context, VX_EXTRACT_LT kind) override;
    VXUINT32 queryLockCount(VX_EXTRACT_LT kind) override;

    // Adding
    VXArchiveItem* addFile(VXArchiveContext* context, VXCSTR fileName, VXArchiveFolder* folder, VXCSTR itemName,
                           VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags) override;
    VXUINT32 addFilePattern(VXArchiveContext* context, VXCSTR pattern, VXArchiveFolder* folder, VXItemOptions* options,
                            VXItemFilter* filter, VXUINT32 flags) override;
    VXArchiveFolderItem* addFolder(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                   VXItemOptions* options) override;
    VXArchiveItem* addLink(VXArchiveContext* context, VXStat& stat, VXDataLink* link, VXArchiveFolder* folder,
                           VXItemOptions* options, VXUINT32 flags) override;

    // Modifying
    VXDataLinkPtr createLocalLink(VXArchiveItem* item) override;
    VXDataLinkPtr createRemoteLink(VXArchiveItem* item) override;
    VXArchiveItem* modifyItem(VXArchiveContext* context, VXArchiveItem* item, VXStat* stat, VXArchiveFolder* folder,
                              VXDataLink* link, VXItemOptions* options) override;
    VXUINT32 modifyItemFlags(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 set, VXUINT32 clear,
                             VXBOOL recursive) override;
    VXArchiveItem* renameItem(VXArchiveContext* context, VXArchiveItem* item, VXArchiveFolder* folder,
                              VXCSTR newName) override;

    // Saving
    void save(VXArchiveContext* context, VXCSTR fileName, const VXStat* stat, VXArchiveOptions* options,
              VXItemOptions* itemOptions, VX_ITEM_SORT sort) override;
    VXDelayArchivePtr saveCopy(VXArchiveContext* context, VXCSTR fileName, const VXStat* stat, VX_ARCHIVE_TYPE type,
                               VXArchiveOptions* options, VXItemOptions* itemOptions, VX_ITEM_SORT sort) override;
    VXDelayArchivePtr saveCopyStream(VXArchiveContext* context, VXStream* stream, VX_ARCHIVE_TYPE type,
                                     VXArchiveOptions* options, VXItemOptions* itemOptions, VX_ITEM_SORT sort) override;
    void removeMovedSources() override;

private:
    class Adder;
    class Saver;

    void load(VXExtractArchive* source);
    void setOptions(VXArchiveOptions* options);
    void requireDelayFlag(VXUINT32 flag) const;
    /// The items of an archive whose directory is encrypted are encrypted the same way.
    void inheritEncryption(DelayArchiveItem& item) const;
    bool hasEncryptedDirectory() const;

    VXArchiveItem* applyKindOrName(VXArchiveContext* context, VXArchiveItem* item, VXStat& stat,
                                   VXArchiveFolder* folder);
    VXArchiveItem* convertItem(VXArchiveItem* item);

    VX_ARCHIVE_TYPE m_type;
    VXExtractArchivePtr m_pSourceArchive;
    VXString m_sourceName;
    ArchiveFiles m_sourceFiles;
    /// What the last save left for `removeMovedSources`.
    std::unique_ptr<HeldMove> m_heldMove;
    VXUINT32 m_delayFlags = 0;
    VXUINT32 m_reportedDelayFlags = 0;

    VXAutoCriticalSection m_lock;
    /// By `VX_EXTRACT_LT`. While there is a source, it counts the first two kinds.
    VXUINT32 m_holds[VX_EXTRACT_LT_EXCLUSIVE + 1] = {};
};
