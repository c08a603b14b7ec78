#include "engine/edit/TreeWriter.h"

#include "engine/CVXEventQueue.h"
#include "engine/WorkerThread.h"
#include "engine/edit/DelayArchiveItem.h"
#include "engine/link/DataLinkArchive.h"
#include "engine/link/DataLinkFile.h"
#include "model/ArchiveFolderItem.h"
#include "model/ItemOptions.h"

#include <Arcavel/VXAltStream.h>
#include <Arcavel/VXSHLink.h>
#include <Arcavel/VXZipCreateArchive.h>

namespace {

constexpr VXUINT16 kOwnName = 0;

VXStat statOf(const VXArchiveItem* item, VXUINT16 nameKind)
{
    VXStat stat;
    item->getStat(stat, nameKind, nullptr);
    return stat;
}

/// Whether leaving `item` out, with everything below it, would lose an entry of the source archive.
bool carriesSourceEntry(VXArchiveItem* item)
{
    constexpr VXUINT32 kFromSource = VX_ITEM_FLAG_UNCHANGED | VX_ITEM_FLAG_MODIFIED;
    constexpr VXUINT32 kNoEntry = VX_ITEM_FLAG_VIRTUAL | VX_ITEM_FLAG_DELETED;
    if (item->hasFlag(kFromSource) && !item->hasFlag(kNoEntry))
        return true;
    auto* folder = vx_qi<VXArchiveFolder>(item);
    return folder &&
           folder->itemIterator(VX_ITEM_FILES_AND_FOLDERS | kFromSource, true, VX_ITEM_SORT_NONE, kNoEntry)->hasNext();
}

/// The deleted entry that holds the data of `item`, if that is a hard link.
VXArchiveItem* deletedTargetOf(VXArchiveItem* item)
{
    auto* link = vx_qi<VXSHLink>(item);
    VXArchiveItem* target = link && link->isLink() == VX_LINK_HARD ? link->getLinkedItem(0) : nullptr;
    const bool isEntry = target && !target->hasFlag(VX_ITEM_FLAG_FOLDER) && !vx_qi<DelayArchiveItem>(target);
    return isEntry && target->hasFlag(VX_ITEM_FLAG_DELETED) ? target : nullptr;
}

/// Whether `file` is one of several names of a file that the writer is asked to store as hard links.
bool mayBeHardLink(VXArchiveItem* file)
{
    const auto* item = vx_qi<DelayArchiveItem>(file);
    return item && vx_qi<DataLinkFile>(item->getDataLink()) &&
           (item->options().getOptionFlags() & VX_ITEM_OPTION_HARD_LINKS) && statOf(item, kOwnName).getLinkCount() > 1;
}

} // namespace

void TreeWriter::saveTree()
{
    // The walk keeps the order of the tree, so the writer need not search its own.
    m_setup.writer->setArchiveFolderFlags(VX_INSERT_APPEND | VX_INSERT_RAW_NAME);
    saveLevel(m_setup.archive, nullptr);
}

void TreeWriter::saveLevel(VXArchiveFolder* folder, VXArchiveFolder* target)
{
    for (VXArchiveItem* subFolder : ItemRange::children(folder, VX_ITEM_FLAG_FOLDER)) {
        VXArchiveItem* written = nullptr;
        const bool saved = saveReported(subFolder, [&] {
            written = saveAnyFolder(subFolder, kOwnName, target);
            return VX_S_OK;
        });
        if (saved)
            saveLevel(vx_qi<VXArchiveFolder>(subFolder), vx_qi<VXArchiveFolder>(written));
    }
    for (VXArchiveItem* file : ItemRange::children(folder, VX_ITEM_FLAG_NON_FOLDER, VX_ITEM_FLAG_DELETED))
        saveReported(file, [&] { return saveFile(file, kOwnName, target); });
}

void TreeWriter::saveTreeSort(VX_ITEM_SORT sort)
{
    // Names are taken as the tree has them: normalising might make two of them one.
    m_setup.writer->setArchiveFolderFlags(VX_INSERT_RAW_NAME);
    for (VXArchiveItem* item :
         ItemRange(m_setup.archive, VX_ITEM_FILES_AND_FOLDERS, true, sort, VX_ITEM_FLAG_DELETED)) {
        saveReported(item, [&] {
            if (!item->hasFlag(VX_ITEM_FLAG_FOLDER))
                return saveFile(item, VX_ITEM_STAT_FULL_NAME, nullptr);
            saveAnyFolder(item, VX_ITEM_STAT_FULL_NAME, nullptr);
            return VX_S_OK;
        });
    }
}

void TreeWriter::saveTreeMT(VXUINT32 threadCount)
{
    CVXEventQueue<VXArchiveItem*, true> queue;
    VXAutoCriticalSection lock;
    std::vector<Outcome> outcomes;
    FirstFailure first;
    std::atomic<bool> failed = false;

    const auto guarded = [&](auto work) {
        try {
            work();
        } catch (...) {
            queue.abort();
            const VXCriticalSection guard(lock);
            if (!failed.exchange(true))
                first = {std::current_exception(), m_setup.writer->getOutputError() != VX_S_OK};
        }
    };
    const auto writeFile = [&](VXArchiveItem* file) {
        const Outcome outcome = saveDelayItem(file, VX_ITEM_STAT_FULL_NAME, nullptr);
        // Now, not with the rest of the outcomes: the name let go of makes room for the next entry's.
        shareName(outcome);
        {
            const VXCriticalSection guard(lock);
            outcomes.push_back(outcome);
        }
        m_setup.progress.step(file);
    };
    const auto writeQueuedFiles = [&] {
        for (VXArchiveItem* file = nullptr; queue.pop(file);)
            writeFile(file);
    };

    std::vector<std::jthread> workers;
    guarded([&] {
        while (workers.size() < std::max(threadCount, 1U))
            workers.emplace_back() = vxStartWorkerThread([&] { guarded(writeQueuedFiles); });
        feedWorkers(queue, failed, writeFile);
    });
    queue.complete();
    workers.clear();
    finishMT(first);

    for (const Outcome& outcome : outcomes)
        updateDelayItem(outcome);
}

/// Writes the folders, the unchanged files and those that may be hard links itself, and queues the other files that
/// have new data.
void TreeWriter::feedWorkers(CVXEventQueue<VXArchiveItem*, true>& queue, const std::atomic<bool>& failed,
                             const std::function<void(VXArchiveItem*)>& writeHere)
{
    m_setup.writer->setArchiveFolderFlags(VX_INSERT_RAW_NAME);
    for (VXArchiveItem* folder : ItemRange::tree(m_setup.archive, VX_ITEM_FLAG_FOLDER, VX_ITEM_FLAG_DELETED))
        saveAnyFolder(folder, VX_ITEM_STAT_FULL_NAME, nullptr);
    for (VXArchiveItem* file : ItemRange::tree(m_setup.archive, VX_ITEM_FLAG_NON_FOLDER, VX_ITEM_FLAG_DELETED)) {
        if (failed)
            break;
        if (file->hasFlag(VX_ITEM_FLAG_UNCHANGED)) {
            saveFile(file, VX_ITEM_STAT_FULL_NAME, nullptr);
            continue;
        }
        // The listeners' last chance to change the item's options.
        vxCheckAbort(m_progress.result(file, VX_PROGRESS_ADD_FILE, nullptr, VX_S_OK));
        // The writer makes the names of a file after the first into links to it. Which name is the first must not
        // depend on which thread gets there first, and the link must not be sought before the first is written.
        if (mayBeHardLink(file))
            writeHere(file);
        else
            queue.push(file);
    }
}

/// Raises what ended the walk or the output, whichever came first, once the workers have stopped.
namespace {

VXUINT32 statusOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        return vxCurrentExceptionStatus();
    }
}

} // namespace

void TreeWriter::finishMT(const FirstFailure& first)
{
    // A thread that ran into a failed output only met the consequence. The writer keeps its own first failure, be it
    // of the output or of the item that made it give up.
    if (first.failure && !first.afterOutput)
        std::rethrow_exception(first.failure);
    auto* writer = vx_qi<VXZipCreateArchive>(m_setup.writer);
    const VXUINT32 outputStatus = writer->waitForOutput();
    // Unless it was the output's failure itself, met on its way there, which names the file and the system's cause.
    if (outputStatus != VX_S_OK && first.failure && statusOf(first.failure) == outputStatus)
        std::rethrow_exception(first.failure);
    // As the output met it, with the file that could not be written: a full temporary folder is not the archive's.
    if (outputStatus != VX_S_OK)
        writer->raiseOutputFailure();
    VX_RAISE_IF(outputStatus != VX_S_OK, outputStatus);
    if (first.failure)
        std::rethrow_exception(first.failure);
}

/// Runs `write`, which returns the item's result, between the item's notifications. False when it raised a failure that
/// the save can do without.
template <class Write>
bool TreeWriter::saveReported(VXArchiveItem* item, Write write)
{
    const VXString path = item->getPath();
    VXUINT32 result = VX_S_OK;
    bool saved = false;
    try {
        vxCheckAbort(m_progress.begin(item, VX_PROGRESS_SAVE_ITEM, path, item->getSize()));
        result = write();
        saved = true;
        // A message, also one that holds a tar, is written completely or not at all.
        VX_RAISE_IF(result != VX_S_OK && writesMessage(), result);
    } catch (const VXException& failure) {
        result = failure.getStatus();
        if (endsTheSave(item, result)) {
            m_progress.end(item, VX_PROGRESS_SAVE_ITEM, path, result);
            throw;
        }
    } catch (...) {
        m_progress.end(item, VX_PROGRESS_SAVE_ITEM, path, VX_E_UNKNOWN_EXCEPTION);
        throw;
    }
    m_progress.end(item, VX_PROGRESS_SAVE_ITEM, path, result);
    m_setup.progress.step(item);
    return saved;
}

bool TreeWriter::endsTheSave(VXArchiveItem* item, VXUINT32 status) const
{
    return vxIsCriticalCreateError(status) || m_setup.writer->getOutputError() != VX_S_OK ||
           (!m_setup.isCopy && carriesSourceEntry(item)) || writesMessage();
}

bool TreeWriter::writesMessage() const
{
    const VX_ARCHIVE_TYPE type = m_setup.archive->getArchiveType();
    return type == VX_ARCHIVE_TYPE_OPENPGP || vxOuterArchiveType(type) == VX_ARCHIVE_TYPE_OPENPGP;
}

/// An unchanged folder is copied with its records; any other is written anew.
VXArchiveItem* TreeWriter::saveAnyFolder(VXArchiveItem* folder, VXUINT16 nameKind, VXArchiveFolder* target)
{
    VXStat stat = statOf(folder, nameKind);
    if (folder->hasFlag(VX_ITEM_FLAG_UNCHANGED) && !folder->hasFlag(VX_ITEM_FLAG_VIRTUAL))
        return saveExisting(folder, nameKind == kOwnName ? nullptr : &stat, target);
    return saveFolder(folder, stat, target);
}

VXArchiveItem* TreeWriter::saveFolder(VXArchiveItem* folder, VXStat& stat, VXArchiveFolder* target)
{
    // A deleted folder may still hold items, which need their path.
    if (folder->hasFlag(VX_ITEM_FLAG_VIRTUAL | VX_ITEM_FLAG_DELETED))
        stat.setUsageMask(VX_STAT_NAME);
    return m_setup.writer->addFolder(m_setup.context, stat, target, nullptr);
}

VXArchiveItem* TreeWriter::saveExisting(VXArchiveItem* item, VXStat* stat, VXArchiveFolder* target)
{
    const auto* node = vx_qi<ArchiveFolderItem>(item);
    VXArchiveItem* written = m_setup.writer->addExistingItem(m_setup.context, m_setup.source,
                                                             node ? node->getRealItem() : item, target, stat, nullptr);
    VX_RAISE_IF(!written && !node, VX_E_FAIL);
    return written;
}

VXUINT32 TreeWriter::saveFile(VXArchiveItem* file, VXUINT16 nameKind, VXArchiveFolder* target)
{
    if (!file->hasFlag(VX_ITEM_FLAG_UNCHANGED)) {
        const Outcome outcome = saveDelayItem(file, nameKind, target);
        updateDelayItem(outcome);
        return outcome.status;
    }
    // The data must not go with their first name. A tar writer sees to that itself.
    if (VXArchiveItem* holder = vx_qi<VXZipCreateArchive>(m_setup.writer) ? deletedTargetOf(file) : nullptr) {
        VXStat stat = statOf(holder, kOwnName);
        stat.setName(statOf(file, nameKind).getName());
        saveExisting(holder, &stat, target);
    } else if (nameKind == kOwnName) {
        saveExisting(file, nullptr, target);
    } else {
        VXStat stat = statOf(file, nameKind);
        saveExisting(file, &stat, target);
    }
    return VX_S_OK;
}

/// Called by the workers too: it changes nothing but the writer.
TreeWriter::Outcome TreeWriter::saveDelayItem(VXArchiveItem* file, VXUINT16 nameKind, VXArchiveFolder* target)
{
    DelayArchiveItem* const item = vx_qi<DelayArchiveItem>(file);
    VX_RAISE_IF(!item, VX_E_NOT_INITIALIZED);
    const VXStat stat = statOf(item, nameKind);
    const VXDataLink* const link = item->getDataLink();

    Outcome outcome{item};
    outcome.status = writeLink(*item, stat, target, &outcome.written);
    outcome.fromOwnLink = outcome.status == VX_S_OK && outcome.written;
    if (outcome.status == VX_S_OK)
        return outcome;
    reportLinkFailure(*item, *link, outcome.status);

    const VXDataLink* const original = item->getOriginalDataLink();
    if (original && (original != link || (item->options().getOptionFlags() & VX_ITEM_OPTION_COPY_MASK))) {
        outcome.status = writeOriginal(*item, stat, target, &outcome.written);
        if (outcome.status != VX_S_OK)
            reportLinkFailure(*item, *original, outcome.status);
    }
    VX_RAISE_IF(outcome.status != VX_S_OK && endsTheSave(item, outcome.status), outcome.status);
    return outcome;
}

VXUINT32 TreeWriter::writeLink(DelayArchiveItem& item, VXStat stat, VXArchiveFolder* target, VXArchiveItem** written)
{
    constexpr VXUINT32 kState = VX_ITEM_FLAG_UNCHANGED | VX_ITEM_FLAG_NEW | VX_ITEM_FLAG_MODIFIED;
    VXDataLink* const link = item.getDataLink();
    if (auto* newData = vx_qi<DataLinkEx>(link)) {
        return newData->processLinkEx(m_setup.context, m_setup.writer, stat, target, &item.options(),
                                      item.getFlags() & (kState | VX_ITEM_FLAG_DELETE_SOURCE), written);
    }
    return link ? link->processLink(m_setup.context, m_setup.writer, stat, target, &item.options(), written) : VX_S_OK;
}

VXUINT32 TreeWriter::writeOriginal(DelayArchiveItem& item, VXStat stat, VXArchiveFolder* target,
                                   VXArchiveItem** written)
{
    // The old data must not pass for the new, by its size or its date.
    DataLinkArchive& original = *item.getOriginalDataLink();
    if (&original != item.getDataLink()) {
        const VXString name = stat.getName();
        stat = statOf(original.getItem(), kOwnName);
        stat.setName(name);
    }
    const VXPtr<VXItemOptions> asStored = ItemOptions::create(&item.options());
    asStored->setOptionFlags(asStored->getOptionFlags() & ~VX_ITEM_OPTION_COPY_MASK);
    return original.processLink(m_setup.context, m_setup.writer, stat, target, asStored, written);
}

void TreeWriter::reportLinkFailure(DelayArchiveItem& item, const VXDataLink& link, VXUINT32 status)
{
    const VXUINT32 outputError = m_setup.writer->getOutputError();
    VX_RAISE_IF(outputError != VX_S_OK, outputError);
    VXString name;
    vxCheckAbort(m_progress.result(&item, VX_PROGRESS_SAVE_ITEM_LINK, link.getName(name), status));
}

void TreeWriter::shareName(const Outcome& outcome)
{
    // Both trees live until the save ends, each with every name: one text is enough. Only this thread has the item.
    if (outcome.item && outcome.fromOwnLink && !m_setup.isCopy)
        outcome.item->shareName(outcome.written);
}

void TreeWriter::updateDelayItem(const Outcome& outcome)
{
    DelayArchiveItem& item = *outcome.item;
    // A listener may have made the options the item's own to look at them.
    item.shareOptions(m_lastOptions);
    VXArchiveItem* const written = outcome.written;
    if (!written)
        return;

    const DataLinkArchive* original = item.getOriginalDataLink();
    if (original && item.hasFlag(VX_ITEM_FLAG_HAS_ALT_STREAMS) && !written->hasFlag(VX_ITEM_FLAG_HAS_ALT_STREAMS)) {
        vxAltStreamAddExisting(m_setup.context, m_setup.writer, written, original->getReader(), original->getItem(),
                               &item.options());
    }
    if (m_setup.isCopy || !outcome.fromOwnLink)
        return;
    shareName(outcome);

    if (item.options().getSaveActions() & VX_SAVE_ACTION_DELETE_IF_ENCRYPTED)
        item.setFlags(written->hasFlag(VX_ITEM_FLAG_ENCRYPT) ? VX_ITEM_FLAG_DELETE_SOURCE : 0,
                      VX_ITEM_FLAG_DELETE_SOURCE);
    // Only a moved file is asked about afterwards; the others would take memory for each entry until the end.
    if (item.hasFlag(VX_ITEM_FLAG_DELETE_SOURCE))
        m_stored.insert(&item);
}
