#include "compress/LZMAExtractStream.h"

#include "compress/LzmaCoder.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXException.h>
#include <Arcavel/VXStat.h>

#include <algorithm>
#include <memory>

namespace {

/// The range coder gives its likeliest bit no more than 2017 chances in 2048, so a bit of input decodes no more than
/// 45 decisions, and even the longest match of 273 bytes takes 14 of them: a byte of input makes at most 7,100 bytes
/// of data. This leaves room beyond that.
constexpr VXUINT64 kMostBytesOfAByte = 1 << 16;

VXUINT64 mostThatBytesCanMake(VXUINT64 compressedSize)
{
    return compressedSize < VXUINT64_MAX / kMostBytesOfAByte ? compressedSize * kMostBytesOfAByte : VXUINT64_MAX;
}

/// What the rest of `compressed` can expand to, where it tells its size; the most there is otherwise.
VXUINT64 mostThatCanCome(VXStream& compressed)
{
    VXStat stat;
    if (!(compressed.getStat(&stat) & VX_STREAM_SEEK) || !stat.has(VX_STAT_SIZE))
        return VXUINT64_MAX;
    const VXUINT64 position = compressed.tell();
    return mostThatBytesCanMake(stat.getSize() > position ? stat.getSize() - position : 0);
}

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

CompressStreamPtr LZMAExtractStream::create(VXStream* stream, VXUINT64 originalSize, VXUINT64 storedSize)
{
    return start<LZMAExtractStream>(stream, kNoLevel, 0, originalSize, storedSize);
}

void LZMAExtractStream::expand(VXStream* target, VXUINT64)
{
    std::array<VXBYTE, kLzmaHeaderSize> header;
    const VXBytes headerRead(header.data(), readCompressed(header.data(), header.size()));
    // What is left of the input bounds the size of the data, and so what they may claim, whatever the headers say.
    const VXUINT64 mostSize =
        std::min({m_expectedSize, mostThatCanCome(*m_pStream), mostThatBytesCanMake(m_storedSize)});
    lzma_options_lzma options = parseHeader(headerRead, m_expectedSize);
    options.dict_size = std::max<VXUINT64>(std::min<VXUINT64>(options.dict_size, mostSize), LZMA_DICT_SIZE_MIN);
    startDecoder(options)->pump([this](LPBYTE buffer, VXUINT32 size) { return readCompressed(buffer, size); },
                                [&](VXBytes bytes) { deliver(target, bytes); });
}
