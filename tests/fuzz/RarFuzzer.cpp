#include "ReaderFuzzing.h"

#include "Arcavel/ByteOrder.h"
#include "core/Crc32.h"
#include "formats/rar/RarContent.h"
#include "formats/rar/RarDirectory.h"

namespace {

/// Gives the header that these bytes begin with the right CRC, so that changes to its fields reach the parser.
void repairHeader(const RarFormat& format, VXMutableBytes header)
{
    constexpr std::size_t kPrefixSize = 7;
    if (header.size() < kPrefixSize)
        return;
    const bool isOld = &format == &g_rar4;
    const std::size_t crcSize = isOld ? sizeof(VXUINT16) : sizeof(VXUINT32);
    // Sizes of RAR 5 that take more than a byte are left to chance.
    const std::size_t size = isOld ? vxLoad<VXUINT16>(&header[5], VX_LITTLE_ENDIAN) : crcSize + 1 + header[crcSize];
    if (size < kPrefixSize || size > header.size())
        return;
    VXBYTE crc[sizeof(VXUINT32)];
    vxSave(crc, ~vxcrc32(&header[crcSize], static_cast<VXUINT32>(size - crcSize), VX_CRC32_INITIAL), VX_LITTLE_ENDIAN);
    std::copy_n(crc, crcSize, header.begin());
}

void repairHeaders(std::vector<VXBYTE>& archive)
try {
    const VXStreamPtr stream = MemoryStream::createForReading(archive);
    const RarFormat& format = RarDirectory(stream).format();
    for (VXUINT64 offset = stream->tell(); offset < archive.size();) {
        repairHeader(format, VXMutableBytes(archive).subspan(offset));
        stream->seek(static_cast<VXINT64>(offset), VX_SEEK_DIR_BEGIN);
        const VXUINT64 dataSize = std::min<VXUINT64>(format.readBlock(stream).dataSize, archive.size());
        offset = stream->tell() + dataSize;
    }
} catch (const VXException&) {
    // The rest stays as it is.
}

/// Lists and extracts the entries through the directory and the content alone.
void readParts(const std::vector<VXBYTE>& archive)
try {
    const VXStreamPtr stream = MemoryStream::createForReading(archive);
    RarDirectory directory(stream);
    std::vector<RarEntry> entries;
    while (std::optional<RarEntry> entry = directory.next()) {
        // As the reader does: a damaged header is refused, and nothing after it is read.
        if (entry->hasDamagedHeader)
            break;
        if (entry->size <= kLargestFuzzedEntry)
            entries.push_back(std::move(*entry));
    }
    RarContent content(directory.format(), stream, std::move(entries));
    for (std::size_t index = 0; index < content.entryCount(); ++index) {
        content.checkReadable(index);
        content.extract(index, nullptr);
    }
} catch (const VXException&) {
    // Damaged archives may be refused.
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const VXBYTE* data, std::size_t size)
{
    vxInitLocale();
    std::vector<VXBYTE> archive(data, data + size);
    repairHeaders(archive);
    readParts(archive);
    // And as the program reads an archive, from memory and from a file.
    return fuzzReader(VX_ARCHIVE_TYPE_RAR, archive);
}
