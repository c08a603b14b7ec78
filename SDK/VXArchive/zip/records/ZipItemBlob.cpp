// An entry and its alternate streams outside any archive: their number, then the central headers of them all.

#include "streams/MemoryStream.h"
#include "zip/records/ZipArchiveItem.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

namespace {

// Returns the item itself if it is a ZIP entry already; otherwise builds a new entry from its stat
// and the position of its data.
ZipArchiveItemPtr asZipEntry(VXArchiveItem& item)
{
    if (auto* entry = vx_qi<ZipArchiveItem>(&item))
        return entry;

    VXStat stat;
    item.getStat(stat, VX_ITEM_STAT_FULL_NAME, nullptr);
    // The full name of a folder may end in a slash, which is cut off before the stat is handed to
    // the new entry.
    if (stat.getName().endsWith(L'/'))
        stat.getName().truncate(stat.getName().length() - 1);
    ZipArchiveItemPtr entry = ZipArchiveItem::create();
    entry->setStat(stat, 0);
    entry->setStreamPosition(item.getStreamOffset(VX_ITEM_POSITION_DATA), item.getStreamSegment(VX_ITEM_POSITION_DATA),
                             VX_ITEM_POSITION_DATA);
    entry->resetFlags();
    return entry;
}

// The size calculation comes first because the writer needs the info passed through it.
void appendHeader(VXBuffer& blob, ZipArchiveItem& entry)
{
    ZipArchiveItem::HeaderInfo info;
    entry.getCentralHeaderSize(info, ZIP_HEADER_FULL_ZIP64, VX_CP_OEM);
    entry.writeCentralHeader(blob, info);
}

ZipArchiveItemPtr readHeader(VXStream* headers)
{
    ZipArchiveItemPtr entry = ZipArchiveItem::create();
    entry->readCentralHeader(headers, 0, VX_CP_OEM);
    return entry;
}

} // namespace

// Writes the count of streams in 4 bytes, then the entry's header, then one header for each
// stream. Exceptions become status codes; a failure after the release can leave the blob partly
// written.
VXUINT32 vxSaveZipArchiveItemCD(VXArchiveItem* item, VXBuffer& blob)
try {
    if (!item)
        return VX_E_NULL_POINTER;
    const ZipArchiveItemPtr entry = asZipEntry(*item);
    VXUINT32 streams = entry->itemCount(VX_ITEM_FILES_AND_FOLDERS, false);
    // Released only once the entry is at hand, since everything after this appends.
    blob.release();
    ByteWriter(blob).u32le(streams);
    appendHeader(blob, *entry);
    for (ZipArchiveItem* stream = entry->getNextAltStream(); streams > 0;
         --streams, stream = stream->getNextAltStream())
        appendHeader(blob, *stream);
    return VX_S_OK;
} catch (...) {
    return vxCurrentExceptionStatus();
}

// Reads back what vxSaveZipArchiveItemCD() wrote. The headers have no index, so they must be read
// in order from one stream.
VXUINT32 vxCreateZipArchiveItem(const VXBuffer& blob, VXPtr<VXArchiveItem>& item)
try {
    VXUINT32 streams = ByteReader(blob).u32le();
    const VXStreamPtr headers = MemoryStream::createForReading(blob);
    // Steps over the count, which was read from the blob directly and not through this stream.
    headers->seek(sizeof streams, VX_SEEK_DIR_BEGIN);

    const ZipArchiveItemPtr entry = readHeader(headers);
    for (; streams > 0; --streams) {
        const ZipArchiveItemPtr stream = readHeader(headers);
        VXString baseName;
        VXString streamName;
        VX_ALT_STREAM_TYPE type{};
        // A name that does not parse as a stream's is skipped, but its header has been consumed,
        // so the next one is still read from the right place.
        if (!vxAltStreamParseName(stream->getName(), baseName, type, streamName))
            continue;
        stream->setName(streamName);
        entry->addAltStream(stream, type);
    }
    // Handed over last, so the caller's pointer stays as it was if any header fails.
    item = entry;
    return VX_S_OK;
} catch (...) {
    return vxCurrentExceptionStatus();
}
