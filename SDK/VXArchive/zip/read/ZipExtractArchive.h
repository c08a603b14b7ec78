#pragma once

#include "engine/ExtractArchive.h"
#include "zip/records/ZipCentralDirEnd.h"
#include "zip/records/ZipCentralExtraData.h"
#include "zip/security/CryptInfo.h"
#include "zip/security/CryptoMethod.h"
#include "zip/security/ZipAV.h"
#include "zip/security/ZipDS.h"

class ZipScanStream;
class ZipStreamWalk;

/// Reads ZIP archives: from their central directory or, when the source cannot seek, front to back in
/// `extractArchive`.
///
/// A time-stamped wrapper, whose one entry is a whole archive, is opened in its turn, and this reader then answers with
/// the inner archive's entries. Damaged structures raise; the results of checks go to the progress listeners.
class ZipExtractArchive : public VXInterface<ZipExtractArchive, VX_IID_ZIP_EXTRACT_ARCHIVE_IMPL, ExtractArchive,
                                             VXZipExtractArchive, VXSignatureList, VXZipEvidenceRecordList> {
public:
    /// The name of a wrapper's entry.
    static constexpr VXCSTR kWrappedName = L"data";

    /// The archive comment, as text and as stored.
    std::pair<VXString, VXBuffer> storedComment() const
    {
        return {m_end->getComment(), VXBuffer(m_end->getCommentBytes())};
    }

    static VXPtr<ZipExtractArchive> create();
    ZipExtractArchive();
    ~ZipExtractArchive() override;

    void initialize(VXSession* session, VXArchiveOptions* options, VXItemOptions* itemOptions, VXStream* stream,
                    ArchiveRootFolder* rootFolder) override;
    VXBOOL initializeStream(VXStream* stream) override;
    /// A directory that cannot be read to its end raises: it never gives a shorter listing.
    VXBOOL loadDirectory(VXArchiveContext* context) override;
    /// In place of loading, after `initialize` with a writer's tree: takes over what that writer knows of the archive.
    /// `centralMethod` is null unless the directory is encrypted.
    void adoptWritten(ZipDS& signatures, const ZipCentralDirEnd& end, const ZipCentralExtraData& extraData,
                      CryptoMethod* centralMethod, bool containsVXAV);
    void closeStream() override;

    void* getInterface(VXUINT32 id) override;
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_ZIP; }
    VXUINT32 getArchiveFlags() const override;
    VXUINT64 getSize() override;
    VXUINT64 getCompressSize() override;
    VXPtr<VXIterator> itemIterator(VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask) override;
    VXUINT32 itemCount(VXUINT32 type, bool recurse) override;
    VXArchiveItem* getItem(VXUINT32 index, VXUINT32 type) override;
    VXArchiveItem* findItem(VXCSTR path, VXUINT32 flags) override;

    VXStreamPtr extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags) override;
    VXUINT64 extractToStream(VXArchiveContext* context, VXArchiveItem* item, VXStream* target, VXUINT32 flags) override;
    /// Closes the target.
    VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target) override;
    VXUINT32 extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags) override;
    VXStreamPtr getArchiveStream(VXArchiveContext* context, VXArchiveItem* item, VX_ZIP_PART part) override;

    VXUINT16 getAuthMethod() const override;
    bool getVXAVInfo(VXString& first, VXString& second, VXString& third) const override;
    bool getVXDSInfo(VXCertificate** signer) const override;
    void reportVXAVStatus(VXArchiveContext* context) override;
    void reportVXDSStatus(VXArchiveContext* context) override;
    VXCertificateStorePtr getCertificateStore() const override;
    void addCertificate(VXCertificate* certificate) override;
    VXCertificateStorePtr getRecipientList() const override;
    VXCryptoMethodPtr getCentralMethod() const override;
    VXPtr<VXCryptInfo> getCryptInfo() const override;

    /// The directory's signature, which cannot be changed here.
    VXUINT32 addSignature(VXCertificate*, VXUINT16, const VXBYTE*, VXUINT32) override { return VX_E_CANCEL; }
    VXUINT32 getSignatureCount() const override { return m_signatures->hasStatus(ZipDS::STATUS_SIGNED); }
    VXCertificatePtr getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const override;
    void removeSignature(VXUINT32) override {}
    void clearSignatureList() override {}

    VXUINT32 getEvidenceRecordCount() const override;
    VXPtr<VXZipEvidenceRecord> getEvidenceRecord(VXUINT32 index) const override;

    /// Those of this archive itself, also when it is a wrapper.
    const ZipDS& getSignatures() const { return *m_signatures; }
    const ZipCentralDirEnd& getEndRecords() const { return *m_end; }

protected:
    /// The entry's data as they are stored. `archive` is the stream to take them from.
    virtual VXStreamPtr openStoredData(VXStream& archive, ZipArchiveItem& item);

    /// Follows up on what the entries' headers have left open: exact times, link targets, and who is linked to.
    void resolveLinksAndTimes(const std::vector<ZipArchiveItemPtr>& entries);

    VXPtr<ZipDS> m_signatures;

private:
    friend class ZipDirectoryLoader;
    friend class ZipStreamWalk;

    /// The archive whose entries this reader shows.
    const ZipExtractArchive& innermost() const { return m_inner ? m_inner->innermost() : *this; }

    bool loadDirectoryEx(VXArchiveContext* context, VXDate date, VXUINT32 depth);
    bool loadEndRecords(VXArchiveContext* context);
    void openWrappedArchive(VXArchiveContext* context, VXUINT32 depth);
    VXPtr<ZipScanStream> getCentralDirStream(VXArchiveContext* context);
    VXPtr<ZipScanStream> openStoredDirectory();
    void noteSegments();
    VXStreamPtr positionedSource(VXUINT64 offset, VXUINT32 segment);
    VXUINT64 bytesToCopy(const ZipArchiveItem& item) const;
    VXUINT32 checkSumResult(VXArchiveContext* context, ZipArchiveItem& item, VXStream* source, VXUINT32 crc);
    bool descriptorAgrees(VXArchiveContext* context, ZipArchiveItem& item);

    const VXPtr<ZipCentralDirEnd> m_end;
    const VXPtr<ZipCentralExtraData> m_extraData;
    ZipAV m_authenticity;
    CryptoMethodPtr m_centralMethod;
    VXPtr<CryptInfo> m_cryptInfo;
    VXPtr<ZipExtractArchive> m_inner;
    ZipStreamWalk* m_walk = nullptr; ///< While a sequential archive is being walked.
};
