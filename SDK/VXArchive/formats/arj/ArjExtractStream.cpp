#include "formats/arj/ArjExtractStream.h"

#include "core/Crc32.h"
#include "formats/arj/ArjHeader.h"
#include "formats/readonly/PackedData.h"
#include "formats/readonly/VolumeStream.h"
#include "streams/ByteSpans.h"

#include <Arcavel/VXArchiveItem.h>

namespace {

bool decode(PackedData& data, const ArjHeader& part)
{
    if (part.method == ArjHeader::kStored)
        return data.copy(part.compressSize);
    if (part.method <= ArjHeader::kLastHuffman)
        return data.expand(codecs::kArj, part.size);
    if (part.method == ArjHeader::kFast)
        return data.expandArjFast(part.size);
    return part.size == 0;
}

} // namespace

ArjExtractStream::ArjExtractStream(VXArchiveItem* item) : PushExtractStream(item->getCompressMethodID()), m_item(item)
{}

void ArjExtractStream::expand(VXStream* target, VXUINT64)
{
    m_returnCode = VX_E_ARCHIVE_CHECKSUM;
    try {
        if (expandParts(target))
            m_returnCode = VX_S_OK;
    } catch (const VXException& failure) {
        // A header that was sound when the directory was loaded counts as damage to this entry.
        if (failure.getStatus() != VX_E_ARJ_HEADER)
            throw;
    }
}

bool ArjExtractStream::expandParts(VXStream* target)
{
    vxSeekToItem(m_pStream, *m_item);
    std::optional<ArjHeader> part = ArjHeader::read(m_pStream);
    // The tail of a file, in a volume that was opened by itself, has a right checksum all the same.
    if (!part || part->has(ArjHeader::kContinuation))
        return false;

    while (expandPart(*part, target)) {
        if (!part->has(ArjHeader::kContinuesLater))
            return true;
        ArjHeader::readNextVolume(m_pStream);
        part = part->readContinuation(m_pStream);
    }
    return false;
}

bool ArjExtractStream::expandPart(const ArjHeader& part, VXStream* target)
{
    VXUINT32 crc = VX_CRC32_INITIAL;
    PackedData data(m_pStream, part.compressSize, [&](VXBytes bytes) {
        crc = vxcrc32(bytes.data(), size32(bytes), crc);
        deliver(target, bytes);
    });
    m_compressBytes += part.compressSize;
    return decode(data, part) && ~crc == part.crc;
}
