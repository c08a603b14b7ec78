#include "zip/records/ZipEntryWalk.h"

#include "zip/records/ZipArchiveItem.h"
#include "zip/records/ZipFormat.h"
#include "zip/records/ZipRecordIO.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXInterrupt.h>

#include <algorithm>

namespace {

bool startsWithLocalHeader(VXStream* stream, VXUINT64 offset)
{
    VXBuffer signature;
    stream->seek(static_cast<VXINT64>(offset), VX_SEEK_DIR_BEGIN);
    return vxZipReadInto(signature, stream, ZIP_SIG_SIZE) && ByteReader(signature).startsWith(ZIP_LOCAL_SIG);
}

/// Whether the header's name is a folder's, whatever its sizes say, which damage may have made any.
bool namesFolder(const ZipArchiveItem& local)
{
    return local.hasFlag(VX_ITEM_FLAG_FOLDER) || vxView(local.getName()).ends_with(L'/');
}

} // namespace

ZipEntryWalk::ZipEntryWalk(VXStream* stream, VXUINT64 first, VXUINT64 limit)
{
    for (VXUINT64 offset = first; offset < limit;) {
        vxCheckInterrupt();
        const ZipArchiveItemPtr local = ZipArchiveItem::create();
        try {
            stream->seek(static_cast<VXINT64>(offset), VX_SEEK_DIR_BEGIN);
            local->readLocalHeader(stream, 0, VX_CP_OEM);
        } catch (const VXException& failure) {
            if (failure.getStatus() == VX_E_ABORT)
                throw;
            return;
        }
        if (local->getGeneralFlags() & ZIP_UNUSED_FLAGS)
            return;
        const VXUINT64 dataStart = stream->tell();
        VXUINT64 dataEnd = dataStart + local->getCompressSize();
        VXUINT64 next = dataEnd;
        // A writer to a pipe gives the size in a descriptor behind the data, once it knows it.
        if (local->hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR)) {
            const std::optional<VXUINT64> described = descriptorAfter(stream, dataStart, local->hasLocalZip64());
            // Data whose descriptor the input cut off go as far as the input, and so does an archive stored in them,
            // whose records are then none of the archive's around it. A folder holds no data, so what follows its
            // header is the next entry's, whatever its flags say.
            if (!described && !namesFolder(*local) && startsWithLocalHeader(stream, dataStart))
                m_archives.push_back({dataStart, VXUINT64_MAX});
            if (!described)
                return;
            dataEnd = *described;
            next = dataEnd + ZIP_SIG_SIZE + vxZipDescriptorSize(local->hasLocalZip64());
        }
        if (dataEnd > dataStart && startsWithLocalHeader(stream, dataStart))
            m_archives.push_back({dataStart, dataEnd});
        offset = next;
    }
}

std::optional<ZipEntryWalk::Span> ZipEntryWalk::archiveHolding(VXUINT64 position) const
{
    const auto after = std::ranges::upper_bound(m_archives, position, {}, &Span::start);
    if (after == m_archives.begin() || position >= std::prev(after)->end)
        return std::nullopt;
    return *std::prev(after);
}

std::optional<VXUINT64> ZipEntryWalk::descriptorAfter(VXStream* stream, VXUINT64 dataStart, bool zip64)
{
    // Most descriptors follow their data closely, so the look goes further only where it finds none.
    constexpr VXUINT32 kFirstChunk = 512;
    constexpr VXUINT32 kLargestChunk = 256 * 1024;
    // The signature, the CRC and the compressed size, which counts the bytes from the data's start to the signature.
    const VXUINT32 head = ZIP_SIG_SIZE + sizeof(VXUINT32) + (zip64 ? sizeof(VXUINT64) : sizeof(VXUINT32));
    for (VXUINT64 at = dataStart, chunk = kFirstChunk;;
         at += chunk, chunk = std::min<VXUINT64>(chunk * 2, kLargestChunk)) {
        vxCheckInterrupt();
        VXBuffer bytes;
        stream->seek(static_cast<VXINT64>(at), VX_SEEK_DIR_BEGIN);
        const bool whole = vxZipReadInto(bytes, stream, chunk + head - 1);
        for (std::size_t index = 0; index + head <= bytes.size() && index < chunk; ++index) {
            if (bytes[index] != ZIP_SIG_FIRST_BYTE)
                continue;
            ByteReader fields(bytes.bytes().subspan(index));
            if (fields.u32le() != ZIP_DATA_DESCRIPTOR_SIG)
                continue;
            fields.skip(sizeof(VXUINT32));
            const VXUINT64 size = zip64 ? fields.u64le() : fields.u32le();
            if (size == at + index - dataStart)
                return at + index;
        }
        if (!whole)
            return std::nullopt;
    }
}
