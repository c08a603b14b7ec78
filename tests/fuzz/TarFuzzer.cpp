#include "ReaderFuzzing.h"

#include "formats/tar/TarBlock.h"

#include <algorithm>
#include <vector>

/// The first byte chooses the pass: 0 lets the reader seek, anything else walks it once, as from a pipe. Every block
/// that holds anything gets the right checksum, so that changes to its fields reach the parser.
extern "C" int LLVMFuzzerTestOneInput(const VXBYTE* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool oneWalk = data[0] != 0;
    std::vector<VXBYTE> archive(data + 1, data + size);
    for (std::size_t offset = 0; offset + TAR_BLOCK_SIZE <= archive.size(); offset += TAR_BLOCK_SIZE) {
        const auto bytes = std::span(archive).subspan(offset, TAR_BLOCK_SIZE);
        TarBlock block;
        std::ranges::copy(bytes, block.bytes().begin());
        if (!block.isZero() && !block.hasValidCheckSum()) {
            block.setCheckSum();
            std::ranges::copy(block.bytes(), bytes.begin());
        }
    }
    return fuzzReader(VX_ARCHIVE_TYPE_TAR, archive, oneWalk ? VX_ARCHIVE_OPTION_SEQUENTIAL : 0);
}
