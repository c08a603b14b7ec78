#include "compress/LZMAExtractStream.h"

#include "compress/LzmaCoder.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXException.h>

#include <algorithm>
#include <memory>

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

/// Where the size of the data is not known, the dictionary is what they claim, which may be more address space than
/// the process may have (`ulimit -v`). A smaller one is tried then: data whose matches reach no further back expand
/// as well, and the others are found damaged where a match reaches beyond it.
std::unique_ptr<LzmaCoder> startDecoder(lzma_options_lzma options)
{
    for (;;) {
        try {
            return std::make_unique<LzmaCoder>(lzma_raw_decoder, options, VX_E_COMPRESS_BAD_DATA);
        } catch (const VXException& failure) {
            if (failure.getStatus() != VX_E_OUT_OF_MEMORY || options.dict_size / 2 < LZMA_DICT_SIZE_MIN)
                throw;
            options.dict_size /= 2;
        }
    }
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
    startDecoder(parseHeader(headerRead, m_expectedSize))
        ->pump([this](LPBYTE buffer, VXUINT32 size) { return readCompressed(buffer, size); },
               [&](VXBytes bytes) { deliver(target, bytes); });
}
