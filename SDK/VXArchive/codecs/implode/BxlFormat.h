#pragma once

#include <array>
#include <cstdint>

// BXL implode (ZIP method 10). Two bytes give the literal mode and the dictionary bits. Each item then begins with a
// flag bit: 0 and a literal, or 1, a length and a distance. All codes are fixed; see PrefixCode.

namespace codecs::implode::bxl {

enum LiteralMode : unsigned {
    kBinaryLiterals = 0,
    kCodedLiterals = 1,
};

/// A distance, less one, is a symbol for its high six bits and then the low ones as they are: "dictionary bits" of
/// them, or kShortMatchBits after the shortest length.
inline constexpr unsigned kDistanceSymbols = 64;
inline constexpr unsigned kMinDictionaryBits = 4;
inline constexpr unsigned kMaxDictionaryBits = 6;
inline constexpr unsigned kShortMatchBits = 2;
inline constexpr unsigned kMaxDictionarySize = kDistanceSymbols << kMaxDictionaryBits;

inline constexpr unsigned kMinLength = 2;
/// This length has no distance and ends the data.
inline constexpr unsigned kEndLength = 519;

inline constexpr unsigned kLengthSymbols = 16;
inline constexpr std::array<std::uint8_t, kLengthSymbols> kLengthCodeBits = {3, 2, 3, 3, 4, 4, 4, 5,
                                                                             5, 5, 5, 6, 6, 6, 7, 7};
inline constexpr std::array<std::uint8_t, kLengthSymbols> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0,
                                                                              1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr std::array<std::uint16_t, kLengthSymbols> kLengthBases = {2,  3,  4,  5,  6,  7,  8,   9,
                                                                           10, 12, 16, 24, 40, 72, 136, 264};

inline constexpr std::array<std::uint8_t, kDistanceSymbols> kDistanceCodeBits = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

inline constexpr std::array<std::uint8_t, 256> kLiteralCodeBits = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12, // 00
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12, // 10
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,  // 20
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11, // 30
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,  // 40
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,  // 50
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,  // 60
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12, // 70
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, // 80
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, // 90
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, // A0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, // B0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, // C0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, // D0
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13, // E0
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, // F0
};

} // namespace codecs::implode::bxl
