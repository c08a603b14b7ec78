#pragma once

// Unicode scalar values, and the surrogate pairs of UTF-16 that carry those beyond the basic plane. Only the
// arithmetic is here: what becomes of a value that is not a character is each caller's choice.

#include <utility>

namespace unicode {

inline constexpr char32_t kFirstHighSurrogate = 0xD800;
inline constexpr char32_t kFirstLowSurrogate = 0xDC00;
inline constexpr char32_t kSurrogatesOfAKind = 0x400;
inline constexpr char32_t kLastSurrogate = kFirstLowSurrogate + kSurrogatesOfAKind - 1;
inline constexpr char32_t kFirstSupplementary = 0x10000;
inline constexpr char32_t kLastCharacter = 0x10FFFF;
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

/// A code point that is no surrogate.
constexpr bool isScalar(char32_t value)
{
    return value <= kLastCharacter && (value < kFirstHighSurrogate || value > kLastSurrogate);
}

constexpr bool isHighSurrogate(char32_t unit)
{
    return unit - kFirstHighSurrogate < kSurrogatesOfAKind;
}

constexpr bool isLowSurrogate(char32_t unit)
{
    return unit - kFirstLowSurrogate < kSurrogatesOfAKind;
}

/// The character that a high and a low surrogate stand for together.
constexpr char32_t joinSurrogates(char32_t high, char32_t low)
{
    return kFirstSupplementary + (high - kFirstHighSurrogate) * kSurrogatesOfAKind + (low - kFirstLowSurrogate);
}

/// The high and the low surrogate of a character from `kFirstSupplementary` to `kLastCharacter`.
constexpr std::pair<char16_t, char16_t> splitIntoSurrogates(char32_t character)
{
    const char32_t offset = character - kFirstSupplementary;
    return {static_cast<char16_t>(kFirstHighSurrogate + offset / kSurrogatesOfAKind),
            static_cast<char16_t>(kFirstLowSurrogate + offset % kSurrogatesOfAKind)};
}

} // namespace unicode
