#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

/// The constants of Deflate (RFC 1951) and of Deflate64, which differs in three ways: its window is 64 KiB, it uses
/// distance symbols 30 and 31, and its last length symbol has 16 extra bits instead of meaning 258.
namespace codecs::deflate {

enum BlockType : unsigned {
    kStoredBlock = 0,
    kFixedBlock = 1,
    kDynamicBlock = 2,
};
inline constexpr unsigned kBlockTypeBits = 2;
inline constexpr unsigned kStoredSizeBits = 16;
inline constexpr std::uint32_t kStoredSizeMask = (1U << kStoredSizeBits) - 1;

inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 258;
inline constexpr unsigned kMaxDistance = 32768;
inline constexpr unsigned kLongLengthBits = 16;
inline constexpr unsigned kMaxMatch64 = kMinMatch + (1U << kLongLengthBits) - 1;
inline constexpr unsigned kMaxDistance64 = 65536;

// Literals, the end of a block and match lengths share one alphabet; distances have another.
inline constexpr unsigned kEndOfBlock = 256;
inline constexpr unsigned kFirstLengthSymbol = 257;
inline constexpr unsigned kLastLengthSymbol = 285;
inline constexpr unsigned kLiteralSymbols = 288;
inline constexpr unsigned kDistanceSymbols = 32;
inline constexpr unsigned kMaxCodeLength = 15;

/// The numbers that a symbol stands for: `base` plus the value of the extra bits that follow its code.
struct Range {
    unsigned base;
    unsigned extraBits;
};

/// The lengths of a length symbol below the last: four symbols for each count of extra bits.
constexpr Range lengthRange(unsigned symbol)
{
    const unsigned index = symbol - kFirstLengthSymbol;
    const unsigned extraBits = std::max(index / 4, 1U) - 1;
    return {kMinMatch + ((index - 4 * extraBits) << extraBits), extraBits};
}

/// The distances of a distance symbol: two symbols for each count of extra bits.
constexpr Range distanceRange(unsigned symbol)
{
    const unsigned extraBits = std::max(symbol / 2, 1U) - 1;
    return {1 + ((symbol - 2 * extraBits) << extraBits), extraBits};
}

inline constexpr auto kFixedLiteralLengths = [] {
    std::array<std::uint8_t, kLiteralSymbols> lengths{};
    for (unsigned symbol = 0; symbol < kLiteralSymbols; ++symbol)
        lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    return lengths;
}();

inline constexpr auto kFixedDistanceLengths = [] {
    std::array<std::uint8_t, kDistanceSymbols> lengths{};
    lengths.fill(5);
    return lengths;
}();

// The header of a dynamic block: three counts, then the code lengths of both alphabets in a code of their own.
inline constexpr Range kLiteralCount{kFirstLengthSymbol, 5};
inline constexpr Range kDistanceCount{1, 5};
inline constexpr Range kHeaderCount{4, 4};

inline constexpr unsigned kHeaderSymbols = 19;
inline constexpr unsigned kHeaderLengthBits = 3;
inline constexpr unsigned kMaxHeaderCodeLength = 7;
inline constexpr std::array<std::uint8_t, kHeaderSymbols> kHeaderOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

/// Header symbols below these are code lengths.
enum RunSymbol : std::uint8_t {
    kRepeatPrevious = 16,
    kFewZeros = 17,
    kManyZeros = 18,
};

/// How many code lengths a header symbol stands for.
constexpr Range runRange(unsigned symbol)
{
    switch (symbol) {
    case kRepeatPrevious:
        return {3, 2};
    case kFewZeros:
        return {3, 3};
    case kManyZeros:
        return {11, 7};
    default:
        return {1, 0};
    }
}

} // namespace codecs::deflate
