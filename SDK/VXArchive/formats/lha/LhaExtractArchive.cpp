/*
 * Lists an LHA archive by walking from header to header, and extracts its entries with a check of
 * their CRC-16. `readDirectory` records where each item's data begin. `openData` seeks there and
 * returns either the packed bytes or a decoder, and `extractVerify` copies such a stream through a
 * hash into the target.
 */
#include "formats/lha/LhaExtractArchive.h"

#include "engine/ArchiveProgress.h"
#include "formats/lha/LhaArchiveItem.h"
#include "formats/lha/LhaExtractStream.h"
#include "formats/lha/LhaMultiStream.h"
#include "streams/HashStream.h"
#include "streams/SubStream.h"

ExtractArchivePtr vxCreateLhaReader(VXSession*, VX_ARCHIVE_TYPE)
{
    return vxMake<LhaExtractArchive>();
}

VXStreamPtr vxOpenLhaVolumes(VXArchiveContext* context, VXCSTR fileName, VXUINT64)
{
    return vxMake<LhaMultiStream>(context, fileName);
}

bool LhaExtractArchive::readDirectory(VXArchiveContext* context)
{
    // Headers are read from the volume's own file, so that its end does not have the user asked for another.
    const VXStreamPtr source = getSourceStream();
    // Null when the source is not a set of volumes; the tests below then treat the end of the file
    // as final.
    auto* const volumes = dynamic_cast<LhaMultiStream*>(source.get());
    if (volumes && !volumes->openSegment(0))
        return false;
    const VXStreamPtr volume = volumes ? volumes->getSourceStream() : source;
    const VXUINT64 start = volume->tell();
    const VXUINT64 end = volume->seek(0, VX_SEEK_DIR_END);

    for (VXUINT64 next = start; next < end;) {
        volume->seek(static_cast<VXINT64>(next), VX_SEEK_DIR_BEGIN);
        LhaHeader header;
        const LhaHeader::Outcome outcome = header.read(volume);
        // A header cut off by the end is an error only if no second volume (index 1) is there.
        // Otherwise the listing stops with what it has.
        VX_RAISE_IF(outcome == LhaHeader::Outcome::cut && !(volumes && volumes->openIfPresent(1)), VX_E_LZH_HEADER);
        if (outcome != LhaHeader::Outcome::entry)
            break;

        const auto item = vxMake<LhaArchiveItem>(std::move(header));
        item->setStreamPosition(volume->tell(), 0, VX_ITEM_POSITION_DATA);
        // `read` leaves the stream at the data, so data at 100 with a packed size of 50 put the
        // next header at 150. `read` has also bounded the size, so the sum cannot overflow.
        next = volume->tell() + item->getCompressSize();
        const bool isNameless = vxView(item->getName()).empty();
        // A damaged header fails as its entry, which needs a name; its sizes may be wrong as well, so where the next
        // header begins is not known. Data may run on into a further volume, but never past the end of the last.
        const bool runsPastTheEnd = next > end && !(volumes && volumes->openIfPresent(1));
        if (item->getHeader().isDamaged || runsPastTheEnd) {
            VX_RAISE_IF(isNameless, VX_E_LZH_HEADER, "header CRC");
            refuseDamagedItem(context, item);
            break;
        }
        // A sound entry without a name is passed over, but the walk goes on behind its data.
        if (!isNameless)
            fileItem(context, item, VX_INSERT_MAKE_UNIQUE);
    }
    return entryCount() != 0;
}

VXStreamPtr LhaExtractArchive::openData(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags)
{
    const auto* entry = dynamic_cast<LhaArchiveItem*>(item);
    VX_RAISE_IF(!entry, VX_E_INVALID_PARAMETER, "pLhaItem == __null");
    const VXStreamPtr archive = getArchiveStream(context);
    vxSeekToItem(archive, *item);
    if (flags & VX_EXTRACT_STREAM_RAW)
        return SubStream::create(archive, item->getCompressSize());
    return LhaExtractStream::create(archive, entry);
}

VXUINT64 LhaExtractArchive::extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source,
                                          VXStream* target)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER, "!pItem");
    const VXStreamPtr output = prepareExtractTarget(context, item, target, extractFlagsOf(source));
    const HashStreamPtr hash = HashStream::create(nullptr, output, VX_HASH_ALG_CRC16_LHA);
    VXUINT64 written = 0;
    if (source)
        source->copyTo(hash, item->getSize(), nullptr, &written);
    // The target is finished before the CRC is compared, so a mismatch is reported about data that
    // are already written.
    finishExtractTarget(output);

    const bool matches = hash->getCheckSum(VX_HASH_ALG_CRC16_LHA) == item->getCheckSum();
    vxCheckAbort(ArchiveProgress(context, this)
                     .result(item, VX_PROGRESS_CHECKSUM, nullptr, matches ? VX_S_OK : VX_E_ARCHIVE_CHECKSUM));
    return written;
}
