#pragma once

#include "engine/CreateArchive.h"
#include "formats/tar/TarArchiveItem.h"

#include <Arcavel/VXProgress.h>

#include <unordered_set>

/// Writes tar archives in the ustar, GNU or pax dialect.
///
/// A header announces the size of its data. Where that turns out wrong, the header is rewritten if the output can seek.
/// If it cannot, data of unknown size are collected first, and an entry that comes short or fails is filled up with
/// zeros, so that the entries after it stay readable.
class TarCreateArchive final : public CreateArchive {
public:
    /// Plain `VX_ARCHIVE_TYPE_TAR` stands for pax.
    explicit TarCreateArchive(VX_ARCHIVE_TYPE type);

    VX_ARCHIVE_TYPE getArchiveType() const override { return m_dialect; }

    /// Ends an entry that is still open.
    VXArchiveItem* addItemBeginEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXStreamPtr& data,
                                  VXItemOptions* options, VXUINT32 state) override;
    void addItemEnd(VXArchiveContext* context, VXBOOL commit) override;
    VXArchiveItem* addItemEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXCSTR sourceName,
                             VXStream* source, VXItemOptions* options, VXUINT32 state) override;
    VXArchiveFolderItem* addFolder(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                   VXItemOptions* options) override;
    /// A hard link that comes before its target is held back until `save`, and then brings the data itself if the
    /// target never came. The source archive must stay open until then.
    VXArchiveItem* addExistingItem(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                   VXArchiveItem* sourceItem, VXArchiveFolder* folder, VXStat* stat,
                                   VXItemOptions* options) override;
    VXUINT32 abort(VXArchiveContext* context) override;
    VXExtractArchivePtr save(VXArchiveContext* context) override;

private:
    struct OpenEntry {
        VXPtr<TarArchiveItem> item;
        VXArchiveItem* filed = nullptr; ///< For a folder, its node.
        VXUINT64 headerPosition = 0;
        VXUINT64 dataPosition = 0;
        bool headerWritten = false;
        VXStreamPtr buffer;               ///< Collects data whose size has to be known first.
        VXStreamPtr window;               ///< Keeps data to the size that was announced.
        bool shrank = false;              ///< The source ended early, and the window was filled with zeros.
        std::vector<VXStreamPtr> filters; ///< Innermost first.
    };

    struct HeldLink {
        VXPtr<TarArchiveItem> item;
        VXExtractArchivePtr sourceArchive;
        VXPtr<VXArchiveItem> sourceData; ///< The item that holds its data there, if any.
    };

    void requireOutput() const;
    VXArchiveItem* fileItem(TarArchiveItem* item, VXArchiveFolder* folder, VXUINT32 state);
    void unfileItem(VXArchiveItem* filed);
    void openEntry(VXArchiveContext* context, TarArchiveItem* item, VXArchiveItem* filed, bool buffered);
    VXStreamPtr openData(VXArchiveContext* context, VX_PROGRESS kind, VXItemOptions* translation);
    void writeHeader();
    void finishData();
    void takeBack();
    void writeZeros(VXUINT64 count);
    template <class Work>
    void guardEntry(VXArchiveContext* context, Work work);

    VXArchiveItem* copyEntry(VXArchiveContext* context, VXExtractArchive* sourceArchive, TarArchiveItem& sourceItem,
                             VXArchiveFolder* folder, const VXStat* stat);
    void writeCopy(VXArchiveContext* context, TarArchiveItem* item, VXArchiveItem* filed, VXStream* data);
    bool isTargetWritten(const TarArchiveItem& link);
    void writeHeldLinks(VXArchiveContext* context);

    const VX_ARCHIVE_TYPE m_dialect;
    VXUINT32 m_entryCount = 0;
    std::optional<OpenEntry> m_entry;
    std::vector<HeldLink> m_heldLinks;
    std::unordered_set<const VXArchiveItem*> m_unwritten; ///< The items of `m_heldLinks` that are still held.
};
