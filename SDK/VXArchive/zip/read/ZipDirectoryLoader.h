#pragma once

#include "engine/ArchiveProgress.h"
#include "model/ArchiveFolder.h"
#include "zip/read/ZipExtractArchive.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>

/// Fills a reader, whose end records are loaded, from its central directory. It is used once.
class ZipDirectoryLoader {
public:
    /// `context` may be null.
    ZipDirectoryLoader(ZipExtractArchive& reader, VXArchiveContext* context);
    ~ZipDirectoryLoader();

    /// Puts every entry into the tree, or raises.
    void loadCentralDirectory();
    /// Finds the stub, checks the directory's signature as of `date` (empty for now), and resolves links.
    void finish(VXDate date);
    /// What was found out of place and taken from elsewhere, each for a `VX_PROGRESS_ARCHIVE_LAYOUT` result with its
    /// status, which is `VX_E_COMPRESS_TRAILING_DATA` for bytes after the end that a copy of the archive would lose.
    /// They are told once the directory has been loaded.
    std::vector<std::pair<VXString, VXUINT32>> takeRemarks() { return std::move(m_remarks); }

private:
    void locateDirectory();
    bool holdsDirectory(VXUINT64 offset);
    /// Whether the central headers from `offset` on are whole and followed by the end records.
    bool reachesEndRecords(VXUINT64 offset);
    VXUINT64 searchDirectory();
    void findMovedEntries();
    std::optional<VXINT64> findLocalHeader(const ZipArchiveItem& entry, VXUINT64 recorded, VXINT64 current,
                                           VXUINT64& searchBudget);
    bool holdsLocalHeader(const ZipArchiveItem& entry, VXUINT64 offset);
    bool isCopyInFront(const ZipArchiveItem& entry, VXUINT64 offset, VXUINT64 later);
    void reportLayout(VXUINT64 movedEntries);
    std::pair<std::wstring, VXUINT32> describeLayout(VXUINT64 movedEntries) const;
    void readExtraData();
    void readEntry();
    /// Of the central headers, also those whose entries were refused.
    VXUINT64 readCount() const { return m_entries.size() + m_refusedCount; }
    void hashRecord(VXBytes record);
    void checkEnd(std::optional<VXUINT32> nextSignature) const;
    void checkStoredHash();
    void loadAltStreams();
    VXUINT64 stubSize() const;
    void verifySignature(VXDate date);

    ZipExtractArchive& m_reader;
    ZipCentralDirEnd& m_end;
    ZipDS& m_signatures;
    VXArchiveContext* m_context;
    const ArchiveProgress m_progress;

    VXPtr<ZipScanStream> m_directory;
    VXUINT64 m_adjust = 0; ///< How far data put in front of the archive has moved it.
    /// How far the directory lies from where the end records place it, which the entries may or may not share.
    VXINT64 m_shift = 0;
    bool m_sizeBelied = false; ///< The directory is where it is recorded, but the size that is recorded with it is not.
    VXUINT64 m_bytesRead = 0;
    VXHashPtr m_storedHash; ///< What the end records know of a coded directory.
    VXHashPtr m_signedHash;
    std::vector<ZipArchiveItemPtr> m_entries; ///< Those that are in the tree.
    VXUINT64 m_refusedCount = 0;
    /// Where the first entry lies that stands for the top of the tree, and so is not in it.
    std::pair<VXUINT32, VXUINT64> m_firstUnfiled{std::numeric_limits<VXUINT32>::max(),
                                                 std::numeric_limits<VXUINT64>::max()};
    ArchiveFolder::FilingHint m_filing;
    std::vector<std::pair<VXString, VXUINT32>> m_remarks;
};
