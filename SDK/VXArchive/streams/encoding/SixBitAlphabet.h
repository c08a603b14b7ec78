#pragma once

#include <Arcavel/VXEncoding.h>

#include <array>
#include <string_view>

/// Three bytes make a group, which is written as four characters of six bits each.
inline constexpr std::size_t kBytesPerGroup = 3;
inline constexpr std::size_t kCharactersPerGroup = 4;
inline constexpr unsigned kBitsPerCharacter = 6;
inline constexpr char kBase64Padding = '=';

/// The 64 characters of an encoding, and the way back from a character to its value.
class SixBitAlphabet {
public:
    static constexpr VXBYTE kSize = 64;
    /// What `valueOf` answers for characters outside the alphabet.
    static constexpr VXBYTE kWhiteSpace = 0xFE;
    static constexpr VXBYTE kInvalid = 0xFF;

    /// `encoding` must be one that has an alphabet.
    static const SixBitAlphabet& of(VX_ENCODE_TYPE encoding);

    /// `zeroAlias` lists further characters that are read as 0.
    constexpr explicit SixBitAlphabet(std::string_view characters, std::string_view zeroAlias = {})
        : m_characters(characters)
    {
        m_values.fill(kInvalid);
        for (const char c : std::string_view("\t\n\v\f\r "))
            m_values[static_cast<VXBYTE>(c)] = kWhiteSpace;
        for (const char c : zeroAlias)
            m_values[static_cast<VXBYTE>(c)] = 0;
        for (VXBYTE value = 0; value < kSize; ++value)
            m_values[static_cast<VXBYTE>(characters[value])] = value;
    }

    /// The character for the low six bits.
    char characterOf(std::size_t bits) const { return m_characters[bits % kSize]; }
    VXBYTE valueOf(char character) const { return m_values[static_cast<VXBYTE>(character)]; }

private:
    std::string_view m_characters;
    std::array<VXBYTE, 256> m_values{};
};
