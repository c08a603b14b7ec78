#pragma once

#include "engine/CreateArchive.h"
#include "model/BaseArchiveItem.h"

/// The base of the writers of formats that hold exactly one file. A format frames and encodes it.
/// A second item raises `VX_E_ARCHIVE_DUPLICATE_ITEM`, and saving without one `VX_E_ARCHIVE_EMPTY`.
class SingleFileWriter : public CreateArchive {
public:
    SingleFileWriter() { m_flags |= VX_ARCHIVE_FLAG_FLAT; }

    VXArchiveItem* addItemBeginEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXStreamPtr& data,
                                  VXItemOptions* options, VXUINT32 state) override;
    /// Another item can follow one that was taken back, unless the output is sequential.
    void addItemEnd(VXArchiveContext* context, VXBOOL commit) override;
    VXArchiveItem* addItemEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXCSTR sourceName,
                             VXStream* source, VXItemOptions* options, VXUINT32 state) override;
    VXArchiveFolderItem* addFolder(VXArchiveContext*, VXStat&, VXArchiveFolder*, VXItemOptions*) override;
    VXArchiveItem* addExistingItem(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                   VXArchiveItem* sourceItem, VXArchiveFolder* folder, VXStat* stat,
                                   VXItemOptions* options) override;
    VXUINT32 abort(VXArchiveContext* context) override;
    /// The file gets the item's mode and date.
    VXExtractArchivePtr save(VXArchiveContext* context) override;

protected:
    /// An item for `stat`, which bears no path.
    virtual VXPtr<BaseArchiveItem> newItem(const VXStat& stat, VXItemOptions& options) = 0;
    virtual void writeHeader(BaseArchiveItem& item) = 0;
    /// The stream that encodes what it is given to `m_pStream`.
    virtual VXStreamPtr openEncoder(const VXItemOptions& options) = 0;
    /// Ends the encoded data, writes what follows them, and tells the item its sizes.
    virtual void closeEncoder(BaseArchiveItem& item) = 0;
    /// Lets go of the encoder, which is to write no more.
    virtual void dropEncoder() = 0;
    /// A reader over the finished file.
    virtual VXExtractArchivePtr reopen(VXStream* file, BaseArchiveItem& item) = 0;

    /// Whether the format compresses, and then also translates line ends.
    virtual bool compresses() const { return true; }
    /// Whether the data of an entry of a ZIP archive are already in this format's encoding.
    virtual bool canCopyZipEntry(const VXArchiveItem&) const { return false; }
    /// Follows data that were copied without decoding. Those of a ZIP entry come without a trailer.
    virtual void finishCopy(BaseArchiveItem&, const VXArchiveItem& /*source*/, bool /*fromZip*/) {}

private:
    void requireOutput() const;
    void openItem(VXArchiveContext* context, const VXStat& stat, VXItemOptions& options, VXUINT32 state);
    void copyEncoded(VXArchiveContext* context, VXStream* data, const VXArchiveItem& source, bool fromZip);
    void takeBack();
    void endItem(VXArchiveContext* context, VXUINT32 result);
    template <class Work>
    void guardItem(VXArchiveContext* context, Work work);

    VXPtr<BaseArchiveItem> m_item;
    bool m_open = false;
    bool m_spoiled = false; ///< The output holds part of an item that could not be taken back.
    VXUINT64 m_itemStart = 0;
    std::vector<VXStreamPtr> m_filters; ///< In front of the encoder, innermost first.
};
