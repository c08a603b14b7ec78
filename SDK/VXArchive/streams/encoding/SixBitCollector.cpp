/*
 * Packs six-bit values into bytes, keeping up to 6 spare bits between calls, so text may be split
 * anywhere.
 */
#include "streams/encoding/SixBitCollector.h"

#include <algorithm>
#include <climits>

std::string_view SixBitCollector::collect(std::string_view text, std::string& bytes)
{
    const auto end =
        std::ranges::find_if(text, [this](char c) { return m_alphabet.valueOf(c) >= SixBitAlphabet::kSize; });
    const std::string_view run(text.begin(), end);

    const std::size_t start = bytes.size();
    // Exactly the bytes completed by this run: `TWE` has 18 bits, which gives 2 bytes and leaves 2
    // bits.
    bytes.resize(start + (m_bitCount + run.size() * kBitsPerCharacter) / CHAR_BIT);
    char* out = bytes.data() + start;

    // Local copies stay in registers; the members could be aliased by the bytes written.
    VXUINT32 bits = m_bits;
    unsigned bitCount = m_bitCount;
    for (const char character : run) {
        // Used bits are not cleared; they move up and are cut off by the cast to `char`.
        bits = bits << kBitsPerCharacter | m_alphabet.valueOf(character);
        bitCount += kBitsPerCharacter;
        if (bitCount >= CHAR_BIT) {
            bitCount -= CHAR_BIT;
            *out++ = static_cast<char>(bits >> bitCount);
        }
    }
    m_bits = bits;
    m_bitCount = bitCount;
    return text.substr(run.size());
}
