#pragma once

#include "engine/extract/ExtractFile.h"
#include "engine/extract/TargetFile.h"

#include <span>
#include <unordered_map>
#include <unordered_set>

/// The walk for archives that can be read only in stored order: the reader runs through the archive once and calls back
/// for every item.
class SolidExtraction final : public ExtractFile {
public:
    using ExtractFile::ExtractFile;
    ~SolidExtraction();
    SolidExtraction(const SolidExtraction&) = delete;
    SolidExtraction& operator=(const SolidExtraction&) = delete;

    /// Takes only these items instead of all, and returns their number.
    VXUINT32 select(const ExtractSelection& selection);
    /// Returns the number of items that the reader extracted.
    VXUINT32 run();

private:
    static VXUINT32 onItem(VXArchiveContext* context, VXArchiveItem* item, VX_EXTRACT_PHASE phase, VXStreamPtr& stream,
                           VXUINT32 result, void* self);
    VXUINT32 processExtractBegin(VXArchiveItem* item);
    VXUINT32 processExtract(VXStreamPtr& stream);
    VXUINT32 processExtractEnd(VXStreamPtr& stream, VXUINT32 result);

    VXUINT32 takeFromSelection(VXArchiveItem* item);
    void findCarriers(std::span<VXArchiveItem* const> links);
    void findCarriersOfMatchingLinks();
    bool matchesFilter(VXArchiveItem* named, VXArchiveItem* data) const;
    VXUINT32 checkTarget();
    bool resolveHardLink();
    /// A file that this run made of an item that was no hard link, and when, counted in such files.
    struct MadeFile {
        VXFileIdentity identity;
        VXUINT64 order;
    };

    void linkWhatTheDirectoryCalledLinks();
    void dropUnresolvedLink(VXArchiveItem* item);
    VXString pathOf(VXArchiveItem* item) const;
    const MadeFile* madeFileOf(const VXString& path) const;
    std::optional<VXString> dataBefore(VXArchiveItem* target, VXUINT64 order) const;
    void keepEarlierCopy(const VXString& path);
    VXStreamPtr buildOutput();
    void commit();
    VXUINT32 report(VXUINT32 result);

    std::optional<std::unordered_set<const VXArchiveItem*>> m_wanted; ///< What is still to come.
    /// Entries that are not wanted themselves but hold the data of a hard link that is, which comes later and could not
    /// go back for them: each is extracted under the name of its link.
    std::unordered_map<const VXArchiveItem*, VXArchiveItem*> m_carriers;
    std::unordered_set<const VXArchiveItem*> m_carriedLinks; ///< Done before their turn.
    /// The files that this run made of items that were no hard links, by their path. A directory at the end of the
    /// input may still show that some were.
    std::unordered_map<std::wstring, MadeFile> m_madeFiles;
    VXUINT64 m_madeCount = 0;
    VXUINT64 m_lastEmptyFile = 0; ///< The order of the last empty one, which may be a hard link yet.
    /// Files of a path that a later item replaced after an empty file had been made, by the path: when each was made,
    /// and the private name beside it that keeps its data for a link until the walk is over.
    std::unordered_map<std::wstring, std::vector<std::pair<VXUINT64, VXString>>> m_keptFiles;

    // The item between its first and its last phase.
    Job m_job;
    VXArchiveItem* m_named = nullptr; ///< Whose name the job has: its item, or the link that it carries.
    std::optional<TargetFile> m_target;
    std::vector<VXStreamPtr> m_filters; ///< In front of the target, innermost first.
    VXUINT32 m_openResult = VX_S_OK;
    bool m_begun = false;
};
