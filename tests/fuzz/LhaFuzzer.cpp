#include "ReaderFuzzing.h"

#include "core/Crc16Hash.h"

#include <Arcavel/ByteOrder.h>

#include <vector>

namespace {

constexpr std::size_t kLevelOffset = 20;
constexpr std::size_t kFixedSize = 26; ///< Of a level-2 header, up to the size of its first extended header.
constexpr VXUINT16 kHeaderCrcSize = 5; ///< The least size of the extended header that holds the header CRC.

/// Gives a level-2 header that holds its own CRC the right one.
void repairHeaderCrc(VXMutableBytes header)
{
    std::size_t crcOffset = 0;
    for (std::size_t offset = kFixedSize - 2; offset + 2 <= header.size();) {
        const VXUINT16 size = vxLoad<VXUINT16>(&header[offset], VX_LITTLE_ENDIAN);
        offset += 2;
        if (size < 3 || offset + size > header.size())
            break;
        if (size >= kHeaderCrcSize && header[offset] == 0)
            crcOffset = offset + 1;
        offset += size - 2;
    }
    if (crcOffset == 0)
        return;
    std::fill_n(&header[crcOffset], 2, 0);
    Crc16Hash crc;
    crc.calculate(header.data(), static_cast<VXUINT32>(header.size()));
    VXBuffer value;
    crc.getHashValue(value);
    vxSave(&header[crcOffset], vxLoad<VXUINT16>(value.data(), VX_BIG_ENDIAN), VX_LITTLE_ENDIAN);
}

} // namespace

/// Everything that looks like a header gets the right checksum, so that changes to its fields reach the parser.
extern "C" int LLVMFuzzerTestOneInput(const VXBYTE* data, std::size_t size)
{
    std::vector<VXBYTE> archive(data, data + size);
    for (std::size_t offset = 0; offset + kFixedSize <= size; ++offset) {
        const VXMutableBytes rest = VXMutableBytes(archive).subspan(offset);
        if (rest[2] != '-' || rest[3] != 'l' || rest[6] != '-')
            continue;
        if (rest[kLevelOffset] == 2) {
            const VXUINT16 headerSize = vxLoad<VXUINT16>(rest.data(), VX_LITTLE_ENDIAN);
            if (headerSize >= kFixedSize && headerSize <= rest.size())
                repairHeaderCrc(rest.first(headerSize));
        } else if (rest[kLevelOffset] < 2 && rest[0] + 2U <= rest.size()) {
            VXBYTE sum = 0;
            for (const VXBYTE byte : rest.subspan(2, rest[0]))
                sum = static_cast<VXBYTE>(sum + byte);
            rest[1] = sum;
        }
    }
    return fuzzReader(VX_ARCHIVE_TYPE_LZH, archive);
}
