#pragma once

#include "engine/ArchiveProgress.h"
#include "engine/CVXEventQueue.h"
#include "engine/CreateArchive.h"
#include "engine/edit/DelayItemOptions.h"

#include <atomic>
#include <exception>
#include <functional>
#include <unordered_set>

class DelayArchiveItem;
class VXDataLink;

/// The progress of a save as a whole: one step for each item, and one for the end. `step` is thread-safe.
class SaveProgress {
public:
    SaveProgress(VXArchiveContext* context, VXArchiveRootFolder* archive)
        : m_progress(context, archive), m_total(VXUINT64{archive->itemCount(VX_ITEM_FILES_AND_FOLDERS, true)} + 1)
    {}

    VXUINT64 total() const { return m_total; }

    /// Both raise an abort that a listener asks for.
    void begin(VXCSTR name) const { vxCheckAbort(m_progress.begin(nullptr, VX_PROGRESS_SAVE_ARCHIVE, name, m_total)); }
    void step(VXArchiveItem* item) { vxCheckAbort(count(item)); }

    void end(VXUINT32 status)
    {
        if (status == VX_S_OK)
            count(nullptr);
        m_progress.end(nullptr, VX_PROGRESS_SAVE_ARCHIVE, nullptr, status);
    }

private:
    VXUINT32 count(VXArchiveItem* item)
    {
        return m_progress.step(item, VX_PROGRESS_SAVE_ARCHIVE, nullptr, ++m_done, m_total);
    }

    const ArchiveProgress m_progress;
    const VXUINT64 m_total;
    std::atomic<VXUINT64> m_done = 0;
};

/// Hands the items of an editable archive to a writer, by one of three walks: unchanged items as they are stored, the
/// others through their data links.
///
/// An item whose new data cannot be read keeps its old data or, if it is new, is left out; both are reported. Anything
/// worse is raised.
class TreeWriter {
public:
    struct Setup {
        VXArchiveContext* context;
        VXArchiveRootFolder* archive;
        VXExtractArchive* source; ///< Null for a new archive.
        CreateArchive* writer;
        SaveProgress& progress;
        /// A copy leaves the source as it is, and so may do without an entry of it that cannot be read.
        bool isCopy;
    };

    explicit TreeWriter(const Setup& setup) : m_setup(setup), m_progress(setup.context, setup.archive) {}

    /// In tree order, folders before files.
    void saveTree();
    void saveTreeSort(VX_ITEM_SORT sort);
    /// With worker threads for the files that have new data, which then reach the archive in no particular order.
    /// The writer must be a `VXZipCreateArchive`.
    void saveTreeMT(VXUINT32 threadCount);

    /// The items that were written from their own data link and were to be moved then.
    const std::unordered_set<const DelayArchiveItem*>& storedItems() const { return m_stored; }

private:
    struct Outcome {
        DelayArchiveItem* item = nullptr;
        VXArchiveItem* written = nullptr;
        VXUINT32 status = VX_S_OK;
        bool fromOwnLink = false;
    };

    /// What ended a threaded save first, and whether the output had failed by then.
    struct FirstFailure {
        std::exception_ptr failure;
        bool afterOutput = false;
    };

    void saveLevel(VXArchiveFolder* folder, VXArchiveFolder* target);
    void feedWorkers(CVXEventQueue<VXArchiveItem*, true>& queue, const std::atomic<bool>& failed,
                     const std::function<void(VXArchiveItem*)>& writeHere);
    void finishMT(const FirstFailure& first);
    template <class Write>
    bool saveReported(VXArchiveItem* item, Write write);
    bool endsTheSave(VXArchiveItem* item, VXUINT32 status) const;
    /// Whether the output is an OpenPGP message, which no entry may be missing from.
    bool writesMessage() const;

    VXArchiveItem* saveAnyFolder(VXArchiveItem* folder, VXUINT16 nameKind, VXArchiveFolder* target);
    VXArchiveItem* saveFolder(VXArchiveItem* folder, VXStat& stat, VXArchiveFolder* target);
    VXArchiveItem* saveExisting(VXArchiveItem* item, VXStat* stat, VXArchiveFolder* target);
    VXUINT32 saveFile(VXArchiveItem* file, VXUINT16 nameKind, VXArchiveFolder* target);
    Outcome saveDelayItem(VXArchiveItem* file, VXUINT16 nameKind, VXArchiveFolder* target);
    VXUINT32 writeLink(DelayArchiveItem& item, VXStat stat, VXArchiveFolder* target, VXArchiveItem** written);
    VXUINT32 writeOriginal(DelayArchiveItem& item, VXStat stat, VXArchiveFolder* target, VXArchiveItem** written);
    void reportLinkFailure(DelayArchiveItem& item, const VXDataLink& link, VXUINT32 status);
    /// Lets a file just written take its name from the entry that holds it now.
    void shareName(const Outcome& outcome);
    void updateDelayItem(const Outcome& outcome);

    const Setup m_setup;
    const ArchiveProgress m_progress;
    std::unordered_set<const DelayArchiveItem*> m_stored;
    /// Options that items written so far share again once the listeners are done with them.
    VXPtr<DelayItemOptions> m_lastOptions;
};
