#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace codecs {

inline constexpr unsigned kMaxHuffmanLength = 16;
inline constexpr std::size_t kMaxHuffmanSymbols = 510;

/// Gives each symbol the length of its Huffman code, at most `maxLength`, or 0 when its frequency is 0. A lone symbol
/// (symbol 0 if none occurs) gets length 1. The way ties are broken is part of the compressors' output.
void buildCodeLengths(std::span<const std::uint32_t> frequencies, unsigned maxLength, std::span<std::uint8_t> lengths);

/// Gives each symbol its canonical code (shorter codes first, then by symbol), with the first bit in bit 0.
void assignCanonicalCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

/// The low `length` bits of `code` in reverse order.
constexpr std::uint32_t reverseCode(std::uint32_t code, unsigned length)
{
    code = (code & 0x5555) << 1 | (code >> 1 & 0x5555);
    code = (code & 0x3333) << 2 | (code >> 2 & 0x3333);
    code = (code & 0x0F0F) << 4 | (code >> 4 & 0x0F0F);
    code = (code & 0x00FF) << 8 | (code >> 8 & 0x00FF);
    return code >> (kMaxHuffmanLength - length);
}

} // namespace codecs
