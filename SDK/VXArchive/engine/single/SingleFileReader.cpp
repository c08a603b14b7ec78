/*
 * Reads an archive as a tree with one item, leaving the format to `readItem` and `openData`. The
 * item is filed either by `loadDirectory` or, when the source is read in one pass, at the start of
 * `extractArchive`. Extraction then chains the archive stream, an optional progress counter, the
 * decoder and the item stream.
 */
#include "engine/single/SingleFileReader.h"

#include "engine/ArchiveProgress.h"
#include "engine/ExtractWalk.h"
#include "streams/ExtractArchiveItemStream.h"
#include "streams/ProgressStream.h"

#include <algorithm>

VXBOOL SingleFileReader::loadDirectory(VXArchiveContext* context)
{
    const ArchiveProgress progress(context, this);
    vxCheckAbort(progress.begin(nullptr, VX_PROGRESS_DIR_LOAD, nullptr, 1));
    const VXUINT32 status = fileItem(context, getSourceStream());
    vxCheckAbort(progress.step(onlyItem(), VX_PROGRESS_DIR_LOAD, nullptr, 1, 1));
    // The end is reported with the status even when no item was found, so that listeners see a
    // refused file as well.
    progress.end(onlyItem(), VX_PROGRESS_DIR_LOAD, nullptr, status);
    return status == VX_S_OK;
}

VXStreamPtr SingleFileReader::extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags)
{
    const VXStreamPtr archive = getArchiveStream(context);
    // No item stands for the archive file itself. `NestedCreateArchive::save` uses this to get at
    // the outer file.
    if (!item) {
        VX_RAISE_IF(flags != VX_EXTRACT_STREAM_RAW, VX_E_INVALID_PARAMETER);
        return archive;
    }
    if (item->hasFlag(VX_ITEM_FLAG_FOLDER))
        return {};
    // A sequential archive cannot be moved; it already stands where `readItem` left it.
    if (!hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL))
        archive->seek(static_cast<VXINT64>(item->getStreamOffset(VX_ITEM_POSITION_DATA)), VX_SEEK_DIR_BEGIN);
    if (flags & VX_EXTRACT_STREAM_RAW)
        return ExtractArchiveItemStream::create(archive, item, flags, archive, nullptr, nullptr);

    // The size of the data may be unknown, so progress counts what is read from the archive.
    ProgressStreamPtr progress;
    // With a compressed size of 0 there is no total to measure against, so the decoder reads the
    // archive directly.
    if (context && item->getCompressSize() != 0) {
        progress = ProgressStream::create(context, this);
        progress->reset(archive, item, VX_PROGRESS_EXTRACT, item->getCompressSize(), nullptr);
    }
    const VXStreamPtr data = openData(progress ? progress.get() : archive.get());
    return ExtractArchiveItemStream::create(data, item, flags, archive, nullptr, progress);
}

VXUINT32 SingleFileReader::extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags)
{
    ExtractWalk walk(context, callback, user);
    const VXStreamPtr archive = getArchiveStream(context);
    // Read in one pass, what the directory would have refused is refused here, and as much.
    if (!onlyItem()) {
        const VXUINT32 status = fileItem(context, archive);
        VX_RAISE_IF(status != VX_S_OK, status);
    }
    if (VXArchiveItem* item = onlyItem()) {
        walk.offer(
            item, [&](VXStream* target) { extractVerify(context, item, extractStream(context, item, flags), target); });
    }
    if (hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL))
        archive->copyTo(nullptr);
    return walk.extractedCount();
}

VXUINT32 SingleFileReader::fileItem(VXArchiveContext* context, VXStream* archive)
{
    VXPtr<BaseArchiveItem> item;
    const VXUINT32 status = readItem(context, archive, item);
    // Filed only on success, so after a failure `onlyItem` still finds nothing.
    if (status == VX_S_OK)
        m_pRootFolder->addItem(item, VX_INSERT_ONLY_ITEM);
    return status;
}

VXArchiveItem* SingleFileReader::onlyItem()
{
    // For an empty tree this has to yield null, by which `extractArchive` tells that no directory
    // was loaded.
    return *ItemRange::tree(this, VX_ITEM_FLAG_NON_FOLDER).begin();
}

VXUINT32 SingleFileReader::copyKeeping(VXArchiveContext* context, VXStream* source, VXStream* output,
                                       std::initializer_list<VXUINT32> kept, VXUINT64& read, VXUINT64& written)
{
    try {
        source->copyTo(output, VX_COPY_ALL, &read, &written);
        return VX_S_OK;
    } catch (const VXException& failure) {
        if (!context || std::ranges::find(kept, failure.getStatus()) == kept.end())
            throw;
        // The exception leaves no counts behind, so both are set to the position of the source: a
        // failure at 4096 reports 4096 read and written.
        read = written = source->tell();
        return failure.getStatus();
    }
}
