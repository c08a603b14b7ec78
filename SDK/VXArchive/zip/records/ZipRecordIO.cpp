/*
 * Helpers for reading and writing ZIP records: bounded reads, room in a segment, text in a code
 * page and the checksum. They keep no state of their own; the stream functions move the position
 * of the stream they are given.
 */
#include "zip/records/ZipRecordIO.h"

#include "core/Crc32.h"
#include "zip/records/ZipFormat.h"

#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXLocale.h>

#include <algorithm>
#include <ranges>

bool vxZipReadInto(VXBuffer& target, VXStream* stream, VXUINT64 size)
{
    // Reading 600 KB takes steps of 256, 256 and 88 KB, so a false size costs at most one step of
    // memory beyond the data that arrived.
    constexpr VXUINT64 kStep = 256 * 1024;
    while (size > 0) {
        const auto wanted = static_cast<VXUINT32>(std::min(size, kStep));
        const VXUINT32 received = vxReadFully(stream, ByteWriter(target).extend(wanted), wanted);
        if (received < wanted) {
            // Cuts off the part of the step that was not filled; what did arrive stays in the
            // target even though the result is false.
            target.resize(target.size() - (wanted - received));
            return false;
        }
        size -= wanted;
    }
    return true;
}

void vxZipReserve(VXStream* pStream, VXUINT32 size)
{
    VX_RAISE_IF(!pStream->reserve(size, VXStream::RESERVE_NEXT), VX_E_STREAM_FULL);
    // Widened to a signed type before the negation, which in 32 unsigned bits would give a large
    // forward distance.
    pStream->seek(-VXINT64{size}, VX_SEEK_DIR_CURRENT);
}

VXString vxZipDecodeText(VXBytes bytes, VXUINT32 codePage)
{
    return VXString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), codePage);
}

VXBuffer vxZipEncodeText(std::wstring_view text, VXUINT32 codePage)
{
    VXBuffer bytes;
    VXUINT32 length = 0;
    if (!text.empty())
        vxUnicode2Code(bytes, text.data(), text.size(), &length, codePage);
    bytes.resize(length);
    return bytes;
}

VXBuffer vxZipEncodeComment(std::wstring_view text, VXUINT32 codePage)
{
    VXBuffer bytes = vxZipEncodeText(text, codePage);
    if (bytes.size() <= ZIP_MAX_FIELD_SIZE)
        return bytes;

    const auto fits = [&](std::size_t length) {
        return vxZipEncodeText(text.substr(0, length), codePage).size() <= ZIP_MAX_FIELD_SIZE;
    };
    // Binary search for the shortest prefix that is too long. One exists, as the whole text did
    // not fit, and it is never the empty one, so subtracting 1 is valid. With 40000 characters of
    // 2 bytes each it finds 32768, and 32767 are kept, making 65534 bytes.
    const std::size_t tooLong = *std::ranges::partition_point(std::views::iota(std::size_t{0}, text.size() + 1), fits);
    return vxZipEncodeText(text.substr(0, tooLong - 1), codePage);
}

VXUINT32 vxZipCrc32(VXBytes bytes)
{
    // CRC-32 ends with an inversion of all bits, which is applied here to the running value.
    return ~vxcrc32(bytes.data(), bytes.size(), VX_CRC32_INITIAL);
}
