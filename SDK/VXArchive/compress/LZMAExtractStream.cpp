#include "compress/LZMAExtractStream.h"

#include "compress/LzmaCoder.h"

#include <Arcavel/ByteReader.h>

#include <algorithm>

namespace {

lzma_options_lzma parseHeader(VXBytes bytes, VXUINT64 expectedSize)
{
    ByteReader header(bytes, VX_E_COMPRESS_PREMATURE_END);
    header.u16le(); // The writer's version does not matter.
    VX_RAISE_IF(header.u16le() != kLzmaPropertiesSize, VX_E_COMPRESS_PREMATURE_END);

    lzma_options_lzma options{};
    const unsigned bitCounts = header.u8();
    options.lc = bitCounts % kLzmaContextBitsBase;
    options.lp = bitCounts / kLzmaContextBitsBase % kLzmaLiteralPositionBitsBase;
    options.pb = bitCounts / kLzmaContextBitsBase / kLzmaLiteralPositionBitsBase;
    // No match reaches further back than the data is long, so a larger dictionary would only cost memory.
    options.dict_size = std::max<VXUINT64>(std::min<VXUINT64>(header.u32le(), expectedSize), LZMA_DICT_SIZE_MIN);
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(options, expectedSize);
    return options;
}

} // namespace

CompressStreamPtr LZMAExtractStream::create(VXStream* stream, VXUINT64 originalSize)
{
    return start<LZMAExtractStream>(stream, kNoLevel, 0, originalSize);
}

void LZMAExtractStream::expand(VXStream* target, VXUINT64)
{
    std::array<VXBYTE, kLzmaHeaderSize> header;
    const VXBytes headerRead(header.data(), readCompressed(header.data(), header.size()));
    LzmaCoder(lzma_raw_decoder, parseHeader(headerRead, m_expectedSize), VX_E_COMPRESS_BAD_DATA)
        .pump([this](LPBYTE buffer, VXUINT32 size) { return readCompressed(buffer, size); },
              [&](VXBytes bytes) { deliver(target, bytes); });
}
