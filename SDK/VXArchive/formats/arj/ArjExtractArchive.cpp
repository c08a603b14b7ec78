#include "formats/arj/ArjExtractArchive.h"

#include "engine/ArchiveProgress.h"
#include "formats/arj/ArjArchiveItem.h"
#include "formats/arj/ArjExtractStream.h"
#include "formats/arj/ArjHeader.h"
#include "formats/arj/ArjMultiStream.h"

ExtractArchivePtr vxCreateArjReader(VXSession*, VX_ARCHIVE_TYPE)
{
    return vxMake<ArjExtractArchive>();
}

VXStreamPtr vxOpenArjVolumes(VXArchiveContext* context, VXCSTR fileName, VXUINT64)
{
    return vxMake<ArjMultiStream>(context, fileName);
}

bool ArjExtractArchive::readDirectory(VXArchiveContext* context)
{
    const VXStreamPtr archive = getSourceStream();
    const std::optional<VXUINT64> start = ArjHeader::find(archive);
    if (!start)
        return false;
    archive->seek(static_cast<VXINT64>(*start), VX_SEEK_DIR_BEGIN);
    std::optional<ArjHeader> volume = ArjHeader::read(archive);
    if (!volume || volume->isDamaged)
        return false;

    for (;; volume = ArjHeader::readNextVolume(archive)) {
        Next next = Next::entry;
        while ((next = readEntry(context, archive, *volume)) == Next::entry) {
        }
        if (next == Next::stop || !volume->has(ArjHeader::kContinuesLater))
            break;
    }
    establishLink(m_linkCount);
    return true;
}

ArjExtractArchive::Next ArjExtractArchive::readEntry(VXArchiveContext* context, VXStream* archive, ArjHeader& volume)
{
    const VXUINT64 offset = archive->tell();
    std::optional<ArjHeader> part = ArjHeader::read(archive);
    if (!part)
        return Next::volumeEnd;

    const auto item = vxMake<ArjArchiveItem>(*part);
    item->setStreamPosition(offset, archive->getSegment(), VX_ITEM_POSITION_DATA);
    // It fails as its entry, which needs a name, whatever chapter it claims.
    if (part->isDamaged) {
        VX_RAISE_IF(part->name.empty(), VX_E_ARJ_HEADER, "header CRC");
        refuseDamagedItem(context, item);
        return Next::stop;
    }
    while (part->has(ArjHeader::kContinuesLater)) {
        volume = ArjHeader::readNextVolume(archive);
        part = part->readContinuation(archive);
        item->addPart(*part);
    }
    archive->seek(part->compressSize, VX_SEEK_DIR_CURRENT);
    // What a later chapter no longer holds is an earlier version, which arj too leaves out.
    if (part->lastChapter >= volume.lastChapter && fileItem(context, item, VX_INSERT_MAKE_UNIQUE))
        m_linkCount += item->hasFlag(VX_ITEM_FLAG_LINK) ? 1 : 0;
    return Next::entry;
}

VXStreamPtr ArjExtractArchive::openData(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags)
{
    const VXStreamPtr archive = getArchiveStream(context);
    vxSeekToItem(archive, *item);
    if (flags & VX_EXTRACT_STREAM_RAW)
        return archive;
    VX_RAISE_IF(item->hasFlag(VX_ITEM_FLAG_ENCRYPT), VX_S_SKIP_ENCRYPTED, "pItem->getFlags() & VX_ITEM_FLAG_ENCRYPT");
    return ArjExtractStream::create(archive, item);
}

VXUINT64 ArjExtractArchive::extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source,
                                          VXStream* target)
{
    const VXUINT64 written = ExtractArchive::extractVerify(context, item, source, target);
    const auto* data = dynamic_cast<ArjExtractStream*>(vx_qi<CompressStream>(source));
    // A listener that refuses what the check found answers by stopping, before the target takes the data as its own.
    vxCheckAbort(ArchiveProgress(context, this)
                     .result(item, VX_PROGRESS_CHECKSUM, nullptr, data ? data->getReturnCode() : VX_S_OK));
    return written;
}
