#pragma once

#include "engine/CreateArchive.h"
#include "zip/records/ZipCentralExtraData.h"
#include "zip/security/ZipDS.h"
#include "zip/write/ZipCompressorPool.h"
#include "zip/write/ZipCreateItemData.h"
#include "zip/write/ZipOutput.h"

#include <Arcavel/VXAltStream.h>
#include <Arcavel/VXZipCreateArchive.h>

#include <atomic>

/// Writes ZIP archives. It files each item in its tree and reports it; the data take one of these ways:
///
///     new data    ZipEntryEncoder, into the ZipEntrySink that suits the output
///     a copy      ZipEntryCopier
///
/// and `save` has ZipDirectoryWriter end the archive. An item that fails is taken out of the tree and, where the output
/// allows, out of that too. After a failure that no further item could survive, the archive is aborted.
class ZipCreateArchive
    : public VXSmartObject<CreateArchive, VXZipCreateArchive, VXCreateArchiveAltStream, VXZipEvidenceRecordList> {
public:
    ZipCreateArchive();
    ~ZipCreateArchive() override;

    void initialize(VXSession* session, VXArchiveContext* context, VXStream* stream, VXArchiveOptions* options,
                    VXUINT32 flags) override;
    void* getInterface(VXUINT32 id) override;
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_ZIP; }

    VXArchiveItem* addItemEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXCSTR sourceName,
                             VXStream* source, VXItemOptions* options, VXUINT32 state) override;
    /// Ends an item that is still open. Any other way of adding has to wait for `addItemEnd`.
    VXArchiveItem* addItemBeginEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXStreamPtr& stream,
                                  VXItemOptions* options, VXUINT32 state) override;
    void addItemEnd(VXArchiveContext* context, VXBOOL commit) override;
    VXArchiveFolderItem* addFolder(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                   VXItemOptions* options) override;
    VXArchiveItem* addExistingItem(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                   VXArchiveItem* sourceItem, VXArchiveFolder* folder, VXStat* stat,
                                   VXItemOptions* options) override;
    VXArchiveItem* addItemAltStream(VXArchiveContext* context, VXArchiveItem* parent, VXCSTR name,
                                    VX_ALT_STREAM_TYPE kind, VXStream* source, VXItemOptions* options,
                                    VXUINT32 flags) override;
    VXArchiveItem* addExistingItemAltStream(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                            VXArchiveItem* sourceItem, VXArchiveItem* parent, VXCSTR name,
                                            VX_ALT_STREAM_TYPE kind, VXItemOptions* options, VXUINT32 flags) override;

    VXUINT32 abort(VXArchiveContext* context) override;
    VXExtractArchivePtr save(VXArchiveContext* context) override;
    VXUINT32 waitForOutput() override { return VX_S_OK; }
    void raiseOutputFailure() const override {}

    void setCertificateStore(VXUINT16 recordId, VXCertificateStore* store) override;
    void setCentralExtraData(const VXBYTE* data, VXUINT32 size) override;
    void setContainsVXAV(VXBOOL contains) override { m_containsVXAV = contains; }
    void keepDirectorySignature(VXExtractArchive* source) override;
    VXCertificateStorePtr getCertificateStore(VXUINT16 recordId) const override;
    VXUINT32 getEvidenceRecordCount() const override { return getEvidenceRecord(0) ? 1 : 0; }
    VXPtr<VXZipEvidenceRecord> getEvidenceRecord(VXUINT32 index) const override;

    /// @name For the classes that write the entries and the directory
    /// @{
    ZipOutput& output() { return *m_zipOutput; }
    ZipDS& signatures() { return *m_signatures; }
    ZipEncryptor& encryptor() { return *m_encryptor; }
    /// What `m_sourceComment` holds; read once all items are in.
    const std::optional<std::pair<VXString, VXBuffer>>& sourceComment() const { return m_sourceComment; }
    ZipCompressorPool& compressors() { return m_compressors; }
    using CreateArchive::getTranslateStream;
    static VXCompressMethod getCompressMethod(const VXStat& stat, const VXItemOptions& options);
    /// The sink for an entry whose encryption has been set up. Null when nothing more will reach the archive.
    virtual std::unique_ptr<ZipEntrySink> createSink(ZipCreateItemData& data);
    /// @}

protected:
    /// Sends a prepared entry to the output, while its failure can still be taken back.
    virtual void writeNow(ZipCreateItemData& data);
    /// Takes an entry with which the adding thread is done.
    virtual void handOver(ZipCreateItemDataPtr) {}
    /// Aborts the archive because of that failure of one item.
    virtual VXUINT32 abortFor(VXArchiveContext* context, VXUINT32 /*cause*/) { return abort(context); }

private:
    void writePrologue();
    void writeSelfExtractor(VXSfxEngine& engine);
    void requireOutput(std::source_location where = std::source_location::current()) const;
    ZipCreateItemDataPtr newItemData(VXArchiveContext* context, VXItemOptions* options);

    void insertItem(ZipCreateItemData& data, const VXStat* stat, VXArchiveFolder* folder, VXUINT32 state);
    void insertAltStream(ZipCreateItemData& data, ZipArchiveItem& parent, VX_ALT_STREAM_TYPE kind, VXUINT32 state);
    void countEntry(ZipArchiveItem& entry);
    void rollbackItem(ZipCreateItemData& data);

    VXArchiveItem* saveItem(ZipCreateItemDataPtr data, VXStream* source, const VXCompressMethod& method);
    void reportBegin(const ZipCreateItemData& data) const;
    void prepareNewItem(ZipCreateItemData& data, VXStream* source, const VXCompressMethod& method);
    void prepareEmptyItem(ZipCreateItemData& data);
    VXStream* openDynamicItem(ZipCreateItemData& data, const VXCompressMethod& method);
    [[noreturn]] void failItem(ZipCreateItemData& data);

    VXArchiveItem* copyItem(ZipCreateItemDataPtr data);
    void copyAltStreams(VXArchiveContext* context, VXExtractArchive& sourceArchive, const ZipArchiveItem& source,
                        ZipArchiveItem& parent, VXItemOptions* options);
    VXStreamPtr openForeignItem(VXArchiveContext* context, VXExtractArchive& archive, VXArchiveItem& item) const;
    ZipArchiveItem& streamParent(VXArchiveItem* parent, const char* condition);
    void keepCertificatesOf(VXExtractArchive& sourceArchive);

    VXExtractArchivePtr writeDirectoryAndReopen(VXArchiveContext* context);

    VXPtr<ZipDS> m_signatures;
    std::optional<ZipEncryptor> m_encryptor;
    std::optional<ZipOutput> m_zipOutput;
    ZipCompressorPool m_compressors;
    ZipCentralExtraData m_centralExtraData;
    bool m_containsVXAV = false;
    ZipCreateItemDataPtr m_dynamicItem; ///< Between `addItemBeginEx` and `addItemEnd`.
    std::atomic<bool> m_ended = false;

    VXAutoCriticalSection m_lock; ///< Guards the tree, the deletion of the archive, and what follows.
    VXUINT64 m_itemCount = 0;     ///< Alternate streams count, virtual folders do not.
    std::vector<VXCertificateStorePtr> m_certStores; ///< Of the archives that signed entries were copied from.
    /// The comment of the first ZIP archive that entries were copied from, as text and as stored.
    std::optional<std::pair<VXString, VXBuffer>> m_sourceComment;
};
