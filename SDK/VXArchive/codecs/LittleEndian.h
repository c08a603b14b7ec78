#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace codecs {

/// Reads a little-endian word from any address. Unchecked: for inner loops that have made sure of their margins.
template <std::unsigned_integral Word>
inline Word loadLittle(const std::uint8_t* bytes)
{
    Word word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, sizeof word);
    } else {
        for (std::size_t i = 0; i < sizeof word; ++i)
            word |= static_cast<Word>(Word{bytes[i]} << (8 * i));
    }
    return word;
}

/// Writes a little-endian word to any address. Unchecked, like `loadLittle`.
template <std::unsigned_integral Word>
inline void storeLittle(std::uint8_t* bytes, Word word)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &word, sizeof word);
    } else {
        for (std::size_t i = 0; i < sizeof word; ++i)
            bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
}

} // namespace codecs
