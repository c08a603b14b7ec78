#pragma once

#include "zip/read/ZipExtractArchive.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ExtractWalk;
class ZipDataSubStream;

/// Reads an archive front to back, as from a pipe. Each entry is offered as its local header is met, and so without
/// the attributes that only the central directory has; those headers then replace the entries in the tree.
class ZipStreamWalk {
public:
    /// `flags` are those of `extractStream`.
    ZipStreamWalk(ZipExtractArchive& reader, VXStream* source, VXArchiveContext* context, VXUINT32 flags);
    ~ZipStreamWalk();

    /// Returns the number of entries extracted. Input that stops before the end records raises `VX_E_ZIP_TRUNCATED`.
    VXUINT32 run(VXExtractCB callback, void* user);

    /// The stored data of the entry that is being offered; no other has any.
    VXStreamPtr openStoredData(const ZipArchiveItem& entry) const;
    /// Reads to the end of that entry, which then knows its CRC and sizes. Does nothing the second time.
    void finishEntry();
    void reportDamaged(const ZipArchiveItem& entry);
    /// Whether that entry has been given the CRC and sizes of its descriptor before its data are offered.
    bool isDescribed(const ZipArchiveItem& entry) const { return &entry == m_entry && m_described; }

private:
    std::optional<VXUINT32> findFirstRecord();
    std::optional<VXUINT32> findNextRecord();
    std::optional<VXUINT32> findRecord(VXUINT64 limit = VX_COPY_ALL);
    void passDamagedEntry();
    bool extractLocalItem(ExtractWalk& walk);
    void delimitData();
    void readCentralHeader();
    ZipArchiveItem* findLocalEntry(const ZipArchiveItem& central);
    void readEndRecords(bool zip64);
    void reportUnmet();
    void reportLaterRecords();
    void reportLayout(VXUINT64 endPosition);
    std::wstring describeLayout(VXUINT64 endPosition) const;
    void fileUnmet(ZipArchiveItem& entry);
    bool readAheadToDescriptor();

    ZipExtractArchive& m_reader;
    const VXPtr<ZipScanStream> m_input;
    VXArchiveContext* m_context;
    VXUINT32 m_flags;
    ZipArchiveItemPtr m_entry;
    VXStreamPtr m_data;                  ///< Until the entry is finished.
    VXPtr<ZipDataSubStream> m_delimited; ///< What they are read through, where the descriptor behind them ends them.
    bool m_described = false;
    bool m_endedByDescriptor = false; ///< Whether the last entry's data ended at a descriptor that agreed with them.
    bool m_inDirectory = false;       ///< Once a central header has been read.
    std::optional<VXUINT64> m_directoryStart; ///< Where the first central header was read.
    VXUINT64 m_centralCount = 0;
    bool m_damageNamed = false; ///< Once an entry has been named as damaged, or as one that the input did not give.
    /// The central headers that found their entries, by how far from where they say each entry was met.
    std::map<VXINT64, VXUINT64> m_entriesByShift;
    /// The entries met so far, by where their local headers begin, for the central headers to be held against.
    std::map<std::pair<VXUINT32, VXUINT64>, ZipArchiveItemPtr> m_met;
    /// The same by the CRC of their stored names, for central headers whose offsets do not lead to them, as where data
    /// were put in front of the archive. Made when the first such header comes; an entry that one claims leaves it.
    std::optional<std::unordered_multimap<VXUINT32, ZipArchiveItem*>> m_metByName;
    /// Central headers whose entries the input did not give, to be named once the end records tell where they are.
    std::vector<ZipArchiveItemPtr> m_unmet;
};
