#include "ReaderFuzzing.h"

#include "core/Crc32.h"

#include <Arcavel/ByteReader.h>

#include <vector>

/// Everything that looks like a header gets the right CRC, so that changes to its fields reach the parser.
extern "C" int LLVMFuzzerTestOneInput(const VXBYTE* data, std::size_t size)
{
    constexpr VXUINT16 kHeaderId = 0xEA60;
    std::vector<VXBYTE> archive(data, data + size);
    for (std::size_t offset = 0; offset + sizeof(VXUINT32) < size; ++offset) {
        ByteReader header(VXBytes(archive).subspan(offset));
        const VXUINT16 bodySize = header.u16le() == kHeaderId ? header.u16le() : 0;
        if (bodySize != 0 && bodySize + sizeof(VXUINT32) <= header.remaining()) {
            const LPBYTE body = &archive[offset + header.position()];
            vxSave(body + bodySize, ~vxcrc32(body, bodySize, VX_CRC32_INITIAL), VX_LITTLE_ENDIAN);
        }
    }
    return fuzzReader(VX_ARCHIVE_TYPE_ARJ, archive);
}
