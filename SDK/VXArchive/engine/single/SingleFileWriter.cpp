/*
 * Writes one item through a chain of filters and an encoder into the archive stream, with the
 * format's parts supplied by virtual methods. An item is opened, filled and then either committed
 * or taken back; `m_open` marks the time between, and `m_item` outlives it so that a second item
 * is refused and `save` can describe the file. Steps that may fail run inside `guardItem`, which
 * cuts the output back to `m_itemStart`. Data that already have the right encoding are copied past
 * the filters and the encoder.
 */
#include "engine/single/SingleFileWriter.h"

#include "core/ScopeExit.h"
#include "engine/ArchiveProgress.h"
#include "fs/FileSystem.h"
#include "streams/ItemIdStream.h"
#include "streams/ProgressStream.h"

#include <Arcavel/VXFileName.h>

/// Takes the open item back when `work` fails.
template <class Work>
void SingleFileWriter::guardItem(VXArchiveContext* context, Work work)
{
    // Guards can be nested: the innermost takes the item back and clears `m_open`, so the
    // `addItemEnd` of an outer one returns at once. The exception itself goes on to the caller.
    ScopeExit undo([&] { addItemEnd(context, false); });
    work();
    undo.dismiss();
}

VXArchiveItem* SingleFileWriter::addItemBeginEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder*,
                                                VXStreamPtr& data, VXItemOptions* options, VXUINT32 state)
{
    options = optionsOrDefault(options);
    openItem(context, stat, *options, state);
    guardItem(context, [&] {
        VXStreamPtr output = openEncoder(*options);
        // Each filter writes into the one added before it, so the data pass through progress,
        // line-end translation and the item id stream, and then the encoder. A helper that has
        // nothing to do may return its input, which must not be listed twice.
        const auto prepend = [&](VXStream* filter) {
            if (filter != output)
                output = m_filters.emplace_back(filter);
        };
        prepend(vxGetItemIdStream(context, output, this, m_item));
        if (compresses())
            prepend(getTranslateStream(context, output, options));
        const ProgressStreamPtr progress = ProgressStream::create(context, this);
        progress->reset(output, m_item, compresses() ? VX_PROGRESS_COMPRESS : VX_PROGRESS_STORE, stat.getSize(),
                        nullptr);
        prepend(progress);
        data = output;
    });
    return m_item;
}

void SingleFileWriter::openItem(VXArchiveContext* context, const VXStat& stat, VXItemOptions& options, VXUINT32 state)
{
    requireOutput();
    // `m_item` stays set after a commit, so this refuses a second item as well as one begun while
    // another is open. Only `takeBack` clears it.
    VX_RAISE_IF(m_item, VX_E_ARCHIVE_DUPLICATE_ITEM, "m_pItem");
    VX_RAISE_IF(m_spoiled, VX_E_STREAM_CANNOT_SET_SIZE);

    VXStat unpathed = stat;
    // The format holds one file and no folders: "docs/a.txt" is stored as "a.txt".
    unpathed.setName(vxFileNameFindName(stat.getName().c_str()));
    m_item = newItem(unpathed, options);
    m_item->setFlags(state & ~VX_ITEM_FLAG_DELETED, VX_ITEM_FLAG_STATE_MASK);
    m_pRootFolder->insertItem(m_item, 0);
    // Taken before the header is written, so that taking the item back removes the header too.
    // `m_open` must also be set before the guard, or `addItemEnd` would return without undoing
    // anything.
    m_itemStart = m_pStream->tell();
    m_open = true;
    guardItem(context, [&] {
        if (!isParentArchive())
            vxCheckAbort(ArchiveProgress(context, this).begin(m_item, VX_PROGRESS_ADD_ITEM, nullptr, stat.getSize()));
        writeHeader(*m_item);
    });
}

void SingleFileWriter::addItemEnd(VXArchiveContext* context, VXBOOL commit)
{
    // Makes a repeated call harmless: `save` ends the item whether or not the caller has done so.
    if (!m_open)
        return;
    requireOutput();
    if (!commit) {
        takeBack();
        return endItem(context, VX_E_CANCEL);
    }
    guardItem(context, [&] {
        // Closed from the outermost inwards, since a filter may still pass held data to the next
        // one as it closes. The encoder comes last, when its input is complete.
        for (; !m_filters.empty(); m_filters.pop_back())
            m_filters.back()->close();
        closeEncoder(*m_item);
    });
    endItem(context, VX_S_OK);
}

void SingleFileWriter::takeBack()
{
    m_open = false;
    m_spoiled = true;
    // Dropped without being closed, as the data are to be thrown away.
    m_filters.clear();
    dropEncoder();
    m_pRootFolder->removeItem(m_item);
    m_item.release();
    // A sequential output cannot be shortened, so it stays spoiled and `openItem` refuses another
    // item. Otherwise the file is cut back to where the item began, and it counts as spoiled only
    // if that fails.
    if (!hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL)) {
        m_spoiled = !m_pStream->setSize(m_itemStart);
        m_pStream->seek(static_cast<VXINT64>(m_itemStart), VX_SEEK_DIR_BEGIN);
    }
}

void SingleFileWriter::endItem(VXArchiveContext* context, VXUINT32 result)
{
    m_open = false;
    if (!isParentArchive())
        ArchiveProgress(context, this).end(m_item, VX_PROGRESS_ADD_ITEM, nullptr, result);
}

VXArchiveItem* SingleFileWriter::addItemEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXCSTR,
                                           VXStream* source, VXItemOptions* options, VXUINT32 state)
{
    VXStreamPtr data;
    addItemBeginEx(context, stat, folder, data, options, state);
    // Without a source the item is committed empty.
    if (source)
        guardItem(context, [&] { source->copyTo(data); });
    addItemEnd(context, true);
    return m_item;
}

VXArchiveFolderItem* SingleFileWriter::addFolder(VXArchiveContext*, VXStat&, VXArchiveFolder*, VXItemOptions*)
{
    // Folders have no place in the format; they are skipped with a null result, not refused with
    // an error.
    requireOutput();
    return nullptr;
}

VXArchiveItem* SingleFileWriter::addExistingItem(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                                 VXArchiveItem* sourceItem, VXArchiveFolder*, VXStat* stat,
                                                 VXItemOptions* options)
{
    VX_RAISE_IF(!sourceArchive || !sourceItem, VX_E_INVALID_PARAMETER,
                "pSourceArchive == __null || pSourceItem == __null");
    if (sourceItem->hasFlag(VX_ITEM_FLAG_FOLDER))
        return nullptr;
    options = optionsOrDefault(options);
    VXStat record = stat ? *stat : VXStat();
    if (!stat)
        sourceItem->getStat(record, 0, nullptr);

    const VX_ARCHIVE_TYPE sourceType = sourceArchive->getArchiveType();
    const VXUINT16 wishes = options->getOptionFlags() & VX_ITEM_OPTION_COPY_MASK;
    // Data of the same format are copied raw, unless an option asks for a change on the way. From
    // a ZIP entry in a matching encoding only the encryption is removed, and only a wish to
    // recompress prevents the copy. In all other cases the data are expanded and encoded afresh
    // through `addItemEx`.
    const bool fromOwnKind = compresses() && sourceType == getArchiveType() && wishes == 0;
    const bool fromZip =
        sourceType == VX_ARCHIVE_TYPE_ZIP && !(wishes & VX_ITEM_OPTION_RECOMPRESS) && canCopyZipEntry(*sourceItem);
    const VXUINT32 flags = fromOwnKind ? VX_EXTRACT_STREAM_RAW
                           : fromZip   ? VX_EXTRACT_STREAM_DECRYPT
                                       : VX_EXTRACT_STREAM_EXPAND;
    const VXStreamPtr data = sourceArchive->extractStream(context, sourceItem, flags);
    VX_RAISE_IF(!data, VX_E_NULL_POINTER);
    if (!fromOwnKind && !fromZip)
        return addItemEx(context, record, nullptr, nullptr, data, options, VX_ITEM_FLAG_UNCHANGED);

    openItem(context, record, *options, VX_ITEM_FLAG_UNCHANGED);
    guardItem(context, [&] { copyEncoded(context, data, *sourceItem, fromZip); });
    // Not `addItemEnd`, which would close an encoder that was never opened for this copy.
    endItem(context, VX_S_OK);
    return m_item;
}

void SingleFileWriter::copyEncoded(VXArchiveContext* context, VXStream* data, const VXArchiveItem& source, bool fromZip)
{
    // The copy learns its compressed size from the source, since no encoder is there to count it.
    m_item->setCompressSize(source.getCompressSize());
    const ProgressStreamPtr progress = ProgressStream::create(context, this);
    progress->reset(m_pStream, m_item, VX_PROGRESS_COPY_ITEM, source.getCompressSize(), nullptr);
    data->copyTo(progress);
    // Closed before `finishCopy`, so that whatever the format adds comes after the copied data.
    progress->close();
    finishCopy(*m_item, source, fromZip);
}

VXUINT32 SingleFileWriter::abort(VXArchiveContext*)
{
    // Cleared first, so that a later `addItemEnd` does nothing on the aborted archive. No end of
    // the item is reported here.
    m_open = false;
    m_filters.clear();
    dropEncoder();
    return deleteArchive();
}

VXExtractArchivePtr SingleFileWriter::save(VXArchiveContext* context)
{
    requireOutput();
    // Commits an item that is still open; one that was taken back leaves `m_item` null and raises
    // below.
    addItemEnd(context, true);
    VX_RAISE_IF(!m_item, VX_E_ARCHIVE_EMPTY, "count == 0");

    // The file takes the mode of the one that it holds, as a copy does: less what the umask withholds.
    VXStat stat;
    m_item->getStat(stat, 0, nullptr);
    // A mode of 0 means that the item brought none, so the attributes are left out instead of
    // making a file without permissions. Otherwise 0777 under a umask of 022 becomes 0755.
    if (stat.getMode() == 0)
        stat.setUsageMask(0, VX_STAT_ATTRIBUTES);
    else
        stat.setAttributes(stat.getAttributes() & ~vxAttributesOfMode(FileSystem::getCreationMask()));
    const VXStreamPtr file = makeExtractStream(context, &stat);
    // Without a file to read there is no reader either, so callers must expect a null result from
    // a save that did not raise.
    return file ? reopen(file, *m_item) : VXExtractArchivePtr();
}

void SingleFileWriter::requireOutput() const
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
}
