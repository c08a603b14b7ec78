/*
 * Writes a tar archive entry by entry: header, data, then zeros up to a whole block. At most one
 * entry is open, held in m_entry: addItemBeginEx opens it and hands out a stream for its data, and
 * addItemEnd completes it or takes it back, at the latest when the next item is added or the
 * archive is saved. Where the output can seek, a header with a wrong size is rewritten in place; a
 * sequential output gets data of unknown size through a buffer. Hard links copied ahead of their
 * targets wait until save, which also writes the closing zeros.
 */
#include "formats/tar/TarCreateArchive.h"

#include "core/ScopeExit.h"
#include "engine/ArchiveProgress.h"
#include "engine/SpecialFile.h"
#include "formats/tar/TarBlock.h"
#include "formats/tar/TarExtractArchive.h"
#include "model/ArchiveFolderItem.h"
#include "streams/ItemIdStream.h"
#include "streams/ProgressStream.h"
#include "streams/SubStream.h"

#include <algorithm>

namespace {

constexpr VXUINT32 kMaxBufferedInMemory = 1 << 20;
// Two blocks of zeros mark the end of a tar archive.
constexpr VXUINT32 kEndOfArchiveSize = 2 * TAR_BLOCK_SIZE;

// A link with a target has no data of its own here, and neither has a folder or a special file.
bool hasData(const VXStat& stat)
{
    return !stat.isFolder() && !vxIsSpecialFile(stat) && (!stat.has(VX_STAT_LINK_NAME) || stat.getLinkName().isEmpty());
}

} // namespace

CreateArchivePtr vxCreateTarWriter(VX_ARCHIVE_TYPE type, VXUINT32)
{
    return vxMake<TarCreateArchive>(type);
}

// The general tar type names no dialect, so it gets pax.
TarCreateArchive::TarCreateArchive(VX_ARCHIVE_TYPE type)
    : m_dialect(type == VX_ARCHIVE_TYPE_TAR ? VX_ARCHIVE_TYPE_TAR_PAX : type)
{}

/// Takes the open entry back when `work` fails.
template <class Work>
void TarCreateArchive::guardEntry(VXArchiveContext* context, Work work)
{
    try {
        work();
    } catch (...) {
        // Nothing needs to stay readable in an archive that is lost.
        if (m_entry && (vxIsCriticalCreateError(vxCurrentExceptionStatus()) || getOutputError() != VX_S_OK))
            m_entry->headerWritten = false;
        // Takes the entry back and resets m_entry. With headerWritten cleared above, this leaves
        // the output alone, where another write or truncation could raise too and hide the first
        // error.
        addItemEnd(context, false);
        throw;
    }
}

VXArchiveItem* TarCreateArchive::addItemBeginEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                                VXStreamPtr& data, VXItemOptions* options, VXUINT32 state)
{
    requireOutput();
    // Completes the entry before this one, so the stream handed out for that must no longer be
    // written to.
    addItemEnd(context, true);
    data.release();
    options = optionsOrDefault(options);

    const bool knownOnlyByName = stat.getUsageMask() == (VX_STAT_NAME | VX_STAT_ATTRIBUTES);
    // Such a folder becomes a node in the tree without a header in the archive.
    if (stat.isFolder() && (knownOnlyByName || !(options->getOptionFlags() & VX_ITEM_OPTION_STORE_FOLDERS))) {
        VXArchiveItem* node = insertVirtualFolder(folder, stat.getName());
        vxCheckAbort(ArchiveProgress(context, this).result(node, VX_PROGRESS_ADD_ITEM, nullptr, VX_S_OK));
        return node;
    }

    const auto item = vxMake<TarArchiveItem>();
    // Gives the item a mode even if the stat brings no attributes.
    item->setAttributes(0);
    item->setStat(stat, 0);
    // The size in the header announces bytes that follow it, and here none will.
    if (!hasData(stat))
        item->setSize(0);
    // A file dated 1970-01-01 00:00:00 keeps that date.
    if (item->getDate(VX_DATE_MODIFY).isEmpty() && !stat.has(VX_STAT_MODIFY_DATE))
        item->setDate(VXDate::currentTime(), VX_DATE_MODIFY);

    // A size of 0 may just mean that nobody knows it, and converting line ends changes the length.
    // In a sequential output either case calls for the buffer, as the header cannot be corrected
    // later.
    const bool sizeUnknown = item->getSize() == 0 || getTranslateMode(options) != VX_EOL_NONE;
    VXArchiveItem* filed = fileItem(item, folder, state);
    openEntry(context, item, filed, hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL) && hasData(stat) && sizeUnknown);
    // Links and special files get a stream as well, but without options it is a window of size 0.
    if (!stat.isFolder())
        guardEntry(context, [&] { data = openData(context, VX_PROGRESS_STORE, hasData(stat) ? options : nullptr); });
    return filed;
}

// The item returned may be another object than the one passed in. Headers are made from `item`,
// while progress and removal from the tree use the returned one.
VXArchiveItem* TarCreateArchive::fileItem(TarArchiveItem* item, VXArchiveFolder* folder, VXUINT32 state)
{
    item->setFlags(state & ~VX_ITEM_FLAG_DELETED, VX_ITEM_FLAG_STATE_MASK);
    VXArchiveItem* filed = levelOf(folder)->addItem(item, m_folderFlags);
    VX_RAISE_IF(!filed, VX_E_ARCHIVE_DUPLICATE_ITEM, "pItem == NULL");
    return filed;
}

void TarCreateArchive::unfileItem(VXArchiveItem* filed)
{
    // A folder may already hold items.
    if (auto* node = vx_qi<ArchiveFolderItem>(filed))
        node->removeRealItem();
    else
        levelOf(filed->getParentFolder())->removeItem(filed);
}

void TarCreateArchive::openEntry(VXArchiveContext* context, TarArchiveItem* item, VXArchiveItem* filed, bool buffered)
{
    // The position is noted before anything is written, so that takeBack can cut the output off
    // there.
    m_entry = {.item = item, .filed = filed, .headerPosition = m_pStream->tell()};
    try {
        // An entry that the dialect cannot store is refused before anyone hears of it.
        vxEncodeTarEntry(item->toEntry(), m_dialect, m_entryCount);
    } catch (...) {
        // No header is out yet, so this only removes the item from the tree. guardEntry would also
        // report an end for which no begin was reported.
        takeBack();
        m_entry.reset();
        throw;
    }
    guardEntry(context, [&] {
        vxCheckAbort(ArchiveProgress(context, this).begin(filed, VX_PROGRESS_ADD_ITEM, nullptr, item->getSize()));
        // With a buffer the header waits for finishData, which knows the real size.
        if (buffered)
            m_entry->buffer = createStagingBuffer(kMaxBufferedInMemory);
        else
            writeHeader();
    });
}

/// Without `translation` the data are exactly those that the header announces.
VXStreamPtr TarCreateArchive::openData(VXArchiveContext* context, VX_PROGRESS kind, VXItemOptions* translation)
{
    OpenEntry& entry = *m_entry;
    VXStreamPtr output = entry.buffer ? entry.buffer : m_pStream;
    // The window holds the data to the announced size. It is needed when the header cannot be
    // corrected, and for copies, whose size must be right. Other data may run on, and finishData
    // corrects the header.
    if (!entry.buffer && (hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL) || !translation))
        output = entry.window = SubStream::create(output, entry.item->getSize());

    const auto prepend = [&](VXStream* filter) {
        // A factory may give back the stream it was passed. Listing that as a filter would make
        // finishData close the output itself.
        if (filter != output)
            output = entry.filters.emplace_back(filter);
    };
    prepend(vxGetItemIdStream(context, output, this, entry.filed));
    if (translation)
        prepend(getTranslateStream(context, output, translation));
    const ProgressStreamPtr progress = ProgressStream::create(context, this);
    progress->reset(output, entry.filed, kind, entry.item->getSize(), nullptr);
    // Added last, so the data pass it first: progress counts the bytes as the caller writes them,
    // before line ends are converted.
    prepend(progress);
    return output;
}

// Writes at the current position, so a caller that replaces a header must first seek to
// headerPosition. The header may take several blocks, and its replacement must take as many.
void TarCreateArchive::writeHeader()
{
    OpenEntry& entry = *m_entry;
    const VXBuffer header = vxEncodeTarEntry(entry.item->toEntry(), m_dialect, m_entryCount);
    // A size that crosses a limit of the header needs more blocks, for which there is no room.
    VX_RAISE_IF(entry.headerWritten && entry.headerPosition + header.size() != entry.dataPosition, VX_E_TAR_FILE_SIZE);
    vxWriteFully(m_pStream, header);
    entry.headerWritten = true;
    entry.dataPosition = entry.headerPosition + header.size();
    entry.item->setStreamPosition(entry.dataPosition, 0, VX_ITEM_POSITION_DATA);
}

void TarCreateArchive::addItemEnd(VXArchiveContext* context, VXBOOL commit)
{
    if (!m_entry)
        return;
    // If finishData fails, the guard calls this method again without commit, which closes the
    // entry, and the exception skips the rest of this call.
    if (commit)
        guardEntry(context, [&] { finishData(); });

    // Keeps the item alive for the progress calls below, after takeBack has removed it from the
    // tree.
    const VXPtr<VXArchiveItem> filed = m_entry->filed;
    const bool shrank = m_entry->shrank;
    // Closes the entry even if takeBack or a progress call raises; otherwise the next call would
    // end it a second time.
    const ScopeExit closeEntry([this] { m_entry.reset(); });
    if (commit)
        ++m_entryCount;
    else
        takeBack();
    const ArchiveProgress progress(context, this);
    if (commit && shrank)
        progress.result(filed, VX_PROGRESS_SOURCE_SHRANK, nullptr, VX_S_OK);
    progress.end(filed, VX_PROGRESS_ADD_ITEM, nullptr, commit ? VX_S_OK : VX_E_CANCEL);
}

void TarCreateArchive::finishData()
{
    OpenEntry& entry = *m_entry;
    // The outermost filter closes first, so that what it still holds can pass through the inner
    // ones. Sizes are right only after this loop.
    for (; !entry.filters.empty(); entry.filters.pop_back())
        entry.filters.back()->close();

    if (entry.window) {
        // In a stream the header has gone out with the size that the file had: what it no longer holds becomes zeros,
        // as the reader of the archive expects that many bytes.
        const VXUINT64 missing = entry.item->getSize() - entry.window->tell();
        // Where the output can seek, only copies have a window, and a copy that falls short is an
        // error.
        VX_RAISE_IF(missing != 0 && !hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL), VX_E_TAR_TRUNCATED);
        writeZeros(missing);
        entry.shrank = missing != 0;
    } else if (entry.buffer) {
        // A buffer that is not open has received nothing.
        entry.item->setSize(entry.buffer->isOpen() ? entry.buffer->tell() : 0);
        writeHeader();
        // Set before the copy, so that takeBack can tell how much of the data is out if copying
        // fails.
        entry.window = SubStream::create(m_pStream, entry.item->getSize());
        if (entry.item->getSize() > 0) {
            entry.buffer->seek(0, VX_SEEK_DIR_BEGIN);
            entry.buffer->copyTo(entry.window);
        }
    } else if (!entry.item->hasFlag(VX_ITEM_FLAG_FOLDER)) {
        // The position tells how much was written: with data from 1536 and the end at 1636 the
        // size is 100, and 412 zeros follow as padding.
        const VXUINT64 end = m_pStream->tell();
        if (end - entry.dataPosition != entry.item->getSize()) {
            entry.item->setSize(end - entry.dataPosition);
            m_pStream->seek(static_cast<VXINT64>(entry.headerPosition), VX_SEEK_DIR_BEGIN);
            writeHeader();
            // The next entry is written at the current position, which must be behind the data
            // again.
            m_pStream->seek(static_cast<VXINT64>(end), VX_SEEK_DIR_BEGIN);
        }
    }
    writeZeros(vxTarPadding(entry.item->getSize()));
}

void TarCreateArchive::takeBack()
{
    OpenEntry& entry = *m_entry;
    // Dropped without the close of finishData, as their remaining data are not wanted.
    entry.filters.clear();
    unfileItem(entry.filed);
    if (!entry.headerWritten)
        return;
    // What has gone out cannot be recalled, so the entry is filled up to keep the archive
    // readable: of 1000 bytes with 300 written, 700 zeros and 24 of padding follow. It stays in
    // the archive and is counted.
    if (hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL)) {
        const VXUINT64 size = entry.item->getSize();
        writeZeros(size - (entry.window ? entry.window->tell() : 0) + vxTarPadding(size));
        ++m_entryCount;
    } else {
        // Removes the header and data, and the next entry starts in their place.
        m_pStream->setSize(entry.headerPosition);
        m_pStream->seek(static_cast<VXINT64>(entry.headerPosition), VX_SEEK_DIR_BEGIN);
    }
}

void TarCreateArchive::writeZeros(VXUINT64 count)
{
    static constexpr VXBYTE kZeros[8 * TAR_BLOCK_SIZE] = {};
    while (count > 0) {
        const auto piece = static_cast<VXUINT32>(std::min<VXUINT64>(count, sizeof kZeros));
        vxWriteFully(m_pStream, kZeros, piece);
        count -= piece;
    }
}

VXArchiveItem* TarCreateArchive::addItemEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXCSTR,
                                           VXStream* source, VXItemOptions* options, VXUINT32 state)
{
    // Without a source no data will come, so the header must not announce them.
    if (!source && stat.has(VX_STAT_SIZE))
        stat.setSize(0);
    VXStreamPtr data;
    VXArchiveItem* item = addItemBeginEx(context, stat, folder, data, options, state);
    // With a window, a source that has grown is cut at the announced size; otherwise it is read to
    // its end.
    if (source && data && hasData(stat))
        guardEntry(context, [&] { source->copyTo(data, m_entry->window ? stat.getSize() : VX_COPY_ALL); });
    addItemEnd(context, true);
    return item;
}

VXArchiveFolderItem* TarCreateArchive::addFolder(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                                 VXItemOptions* options)
{
    if (!stat.isFolder())
        stat.setFolder(true);
    return vx_qi<VXArchiveFolderItem>(addItem(context, stat, folder, nullptr, options));
}

VXArchiveItem* TarCreateArchive::addExistingItem(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                                 VXArchiveItem* sourceItem, VXArchiveFolder* folder, VXStat* stat,
                                                 VXItemOptions* options)
{
    requireOutput();
    VX_RAISE_IF(!sourceArchive || !sourceItem, VX_E_INVALID_PARAMETER,
                "pSourceArchive == __null || pSourceItem == __null");
    addItemEnd(context, true);
    // A tar entry is copied as such, which keeps fields like the user and group names.
    if (auto* entry = vx_qi<TarArchiveItem>(sourceItem))
        return copyEntry(context, sourceArchive, *entry, folder, stat);

    VXStat record = stat ? *stat : VXStat();
    if (!stat)
        sourceItem->getStat(record, 0, nullptr);
    if (sourceItem->hasFlag(VX_ITEM_FLAG_FOLDER))
        return addFolder(context, record, folder, options);
    // What the formats of one file say of its size may be a guess.
    if (sourceArchive->getArchiveFlags() & VX_ARCHIVE_FLAG_FLAT)
        record.setSize(0);
    const VXStreamPtr data = sourceArchive->extractStream(context, sourceItem, VX_EXTRACT_STREAM_EXPAND);
    VX_RAISE_IF(!data, VX_E_NULL_POINTER);
    return addItemEx(context, record, folder, nullptr, data, options, VX_ITEM_FLAG_UNCHANGED);
}

VXArchiveItem* TarCreateArchive::copyEntry(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                           TarArchiveItem& sourceItem, VXArchiveFolder* folder, const VXStat* stat)
{
    const VXStreamPtr data = sourceArchive->extractStream(context, &sourceItem, VX_EXTRACT_STREAM_EXPAND);
    const auto item = vxMake<TarArchiveItem>(sourceItem);
    item->setFlags(VX_ITEM_FLAG_COPIED, 0);
    if (stat)
        item->setStat(*stat, 0);
    // No stream means no data to copy, and the header must say so.
    item->setSize(data ? sourceItem.getSize() : 0);

    VXArchiveItem* filed = fileItem(item, folder, VX_ITEM_FLAG_UNCHANGED);
    // A hard link is of use only after its target, so one without data waits while the target is
    // not written. A link that carries its own data goes out at once.
    if (filed == item && item->isLink() == VX_LINK_HARD && item->getSize() == 0 && !isTargetWritten(*item)) {
        m_heldLinks.push_back({item, sourceArchive, vx_qi<TarArchiveItem>(sourceItem.getLinkedItem(0))});
        // The link is in the tree already, but must not pass for a written target.
        m_unwritten.insert(filed);
    } else {
        writeCopy(context, item, filed, data);
    }
    return filed;
}

void TarCreateArchive::writeCopy(VXArchiveContext* context, TarArchiveItem* item, VXArchiveItem* filed, VXStream* data)
{
    // Not buffered, since a copy's size is known and its header can go first.
    openEntry(context, item, filed, false);
    guardEntry(context, [&] {
        const VXStreamPtr output = openData(context, VX_PROGRESS_COPY_ITEM, nullptr);
        if (data)
            data->copyTo(output, item->getSize());
    });
    addItemEnd(context, true);
}

// Being in the tree is not enough: a held link is there before its entry is written.
bool TarCreateArchive::isTargetWritten(const TarArchiveItem& link)
{
    VXString path;
    link.getLinkInfo(path);
    const VXArchiveItem* target = findItem(path, VX_ITEM_FLAG_NON_FOLDER | VX_FIND_NO_LINKS);
    return target && target != &link && !m_unwritten.contains(target);
}

void TarCreateArchive::writeHeldLinks(VXArchiveContext* context)
{
    // The list is emptied first, so a failure midway does not leave links that were already
    // written to be written again.
    for (const HeldLink& link : std::exchange(m_heldLinks, {})) {
        VXStreamPtr data;
        // Tested again, because the target may have been added since the link was held.
        if (link.sourceData && !isTargetWritten(*link.item))
            data = link.sourceArchive->extractStream(context, link.sourceData, VX_EXTRACT_STREAM_EXPAND);
        if (data) {
            // The target did not make it into this archive, so the link becomes a file with a copy
            // of the target's data.
            link.item->setLinkTarget(nullptr);
            link.item->setSize(link.sourceData->getSize());
        }
        writeCopy(context, link.item, link.item, data);
        m_unwritten.erase(link.item);
    }
}

VXUINT32 TarCreateArchive::abort(VXArchiveContext*)
{
    // The open entry is dropped without takeBack, as the whole archive is deleted anyway.
    m_entry.reset();
    m_heldLinks.clear();
    return deleteArchive();
}

VXExtractArchivePtr TarCreateArchive::save(VXArchiveContext* context)
{
    requireOutput();
    addItemEnd(context, true);
    // Must come before the closing zeros, as these links are entries too.
    writeHeldLinks(context);
    if ((m_pOptions->getFlags() & VX_ARCHIVE_OPTION_REFUSE_EMPTY) && itemCount(VX_ITEM_FILES_AND_FOLDERS, false) == 0) {
        abort(context);
        vxRaise(VX_E_ARCHIVE_EMPTY);
    }

    // Set before makeExtractStream is called, as a sequential output cannot be read back.
    if (hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL))
        m_flags |= VX_ARCHIVE_FLAG_NO_REOPEN;
    writeZeros(kEndOfArchiveSize);
    const VXStreamPtr file = makeExtractStream(context);
    return file ? handOverTo(vxMake<TarExtractArchive>(), file) : VXExtractArchivePtr();
}

void TarCreateArchive::requireOutput() const
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
}
