#pragma once

#include "streams/encoding/SixBitAlphabet.h"

#include <string>

/// Gathers the bits of encoded characters into bytes. Bits short of a byte wait for the next call.
class SixBitCollector {
public:
    explicit SixBitCollector(const SixBitAlphabet& alphabet) : m_alphabet(alphabet) {}

    /// Decodes the alphabet's characters at the front of `text` into `bytes`, and returns the rest of the text.
    std::string_view collect(std::string_view text, std::string& bytes);
    void dropSpareBits() { m_bitCount = 0; }

private:
    const SixBitAlphabet& m_alphabet;
    VXUINT32 m_bits = 0;
    unsigned m_bitCount = 0;
};
