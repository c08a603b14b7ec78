/*
 * Compresses one item to LZMA as ZIP holds it: a short header with the coder's properties, then
 * the raw coded data. The options are derived from the size hint, the level and the option bits,
 * and the same structure feeds both header and encoder, so the two agree on what the reader must
 * use.
 */
#include "compress/LZMACompressStream.h"

#include "compress/LzmaCoder.h"

#include <Arcavel/ByteWriter.h>

#include <algorithm>
#include <bit>

namespace {

constexpr VXBYTE kVersion[] = {0x04, 0x41};
constexpr VXUINT32 kMaxDictionary = 16 << 20;
/// Above this a fourth bit of literal context pays.
constexpr VXUINT32 kLargeDictionary = 12 << 20;
constexpr VXUINT32 kNiceLength = 128;

/// Readers expect a dictionary of 2^n or 3 * 2^n bytes.
VXUINT32 dictionaryFor(VXUINT64 sizeHint)
{
    // Clamping comes before the narrowing cast, so a hint beyond 32 bits becomes 16 MiB instead of
    // losing its upper bits.
    const auto needed = static_cast<VXUINT32>(std::clamp<VXUINT64>(sizeHint, LZMA_DICT_SIZE_MIN, kMaxDictionary));
    const VXUINT32 power = std::bit_ceil(needed);
    // For 5 MiB the power is 8 MiB and three quarters of it, 6 MiB, are enough; 7 MiB take the
    // full 8.
    return needed <= power / 4 * 3 ? power / 4 * 3 : power;
}

VXBuffer makeHeader(const lzma_options_lzma& options)
{
    VXBuffer header;
    ByteWriter(header)
        .bytes(kVersion)
        .u16le(kLzmaPropertiesSize)
        .u8((options.pb * kLzmaLiteralPositionBitsBase + options.lp) * kLzmaContextBitsBase + options.lc)
        .u32le(options.dict_size);
    return header;
}

} // namespace

CompressStreamPtr LZMACompressStream::create(VXStream* stream, VXUINT16 level, VXUINT16 options)
{
    return start<LZMACompressStream>(stream, level, options);
}

void LZMACompressStream::compress(VXUINT64 sizeHint)
{
    lzma_options_lzma options{};
    options.dict_size = dictionaryFor(sizeHint);
    options.lc = LZMA_LC_DEFAULT + (options.dict_size > kLargeDictionary);
    options.lp = LZMA_LP_DEFAULT;
    options.pb = LZMA_PB_DEFAULT;
    options.mode = m_level % 2 == 1 ? LZMA_MODE_NORMAL : LZMA_MODE_FAST;
    options.nice_len = kNiceLength;
    options.mf = LZMA_MF_BT4;
    options.ext_flags = m_options & kNoEndMarker ? 0 : LZMA_LZMA1EXT_ALLOW_EOPM;

    const auto write = [this](VXBytes bytes) { writeCompressed(bytes.data(), bytes.size()); };
    // The encoder is built before the header goes out, so options that it refuses raise with
    // nothing written.
    LzmaCoder encoder(lzma_raw_encoder, options, VX_E_COMPRESS_PROCESS);
    write(makeHeader(options));
    encoder.pump([this](LPBYTE buffer, VXUINT32 size) { return readNormal(buffer, size); }, write);
}
