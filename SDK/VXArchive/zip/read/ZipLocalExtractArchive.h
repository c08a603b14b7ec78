#pragma once

#include "zip/read/ZipDescriptorIndex.h"
#include "zip/read/ZipExtractArchive.h"

#include <unordered_set>

class ArchiveProgress;

/// Reads ZIP data whose end records are missing, by finding every local header from the start on. Where the central
/// directory is there after all, its fuller headers replace the local ones that they describe.
class ZipLocalExtractArchive final
    : public VXInterface<ZipLocalExtractArchive, VX_IID_ZIP_LOCAL_EXTRACT_ARCHIVE, ZipExtractArchive> {
public:
    /// Steps over each entry's data by the size that its header gives, whatever follows them. Without it, data whose
    /// size is not borne out by a record behind them are looked through for the headers of the entries behind.
    static constexpr VXUINT32 FLAG_SKIP_DATA = 0x1;

    static VXPtr<ZipLocalExtractArchive> create(VXUINT32 flags);
    explicit ZipLocalExtractArchive(VXUINT32 flags) : m_skipData(flags & FLAG_SKIP_DATA) {}

    /// True when any entry was found. A damaged header ends the walk, and is only reported.
    VXBOOL loadDirectory(VXArchiveContext* context) override;

private:
    /// An entry whose size neither a header nor a descriptor has told raises `VX_E_COMPRESS_PREMATURE_END`.
    VXStreamPtr openStoredData(VXStream& archive, ZipArchiveItem& item) override;

    void walk(const ArchiveProgress& progress);
    void loadLocal(ZipScanStream& input, const ArchiveProgress& progress);
    bool readDescriptor(ZipScanStream& input, ZipArchiveItem& entry);
    static void passData(ZipScanStream& input, const ZipArchiveItem& entry);
    void loadCentral(ZipScanStream& input, const ArchiveProgress& progress);

    const bool m_skipData;
    VXUINT64 m_localCount = 0;
    std::vector<ZipArchiveItemPtr> m_centralEntries;
    std::unordered_set<const ZipArchiveItem*>
        m_described;                     ///< Entries of the tree that took their sizes from a descriptor.
    ZipDescriptorIndex m_descriptorEnds; ///< Where data whose descriptor never came end nowhere either.
};
