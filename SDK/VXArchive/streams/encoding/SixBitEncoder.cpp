/*
 * Cuts the bytes into lines of fixed length and writes each as groups of four characters. `encode`
 * keeps an incomplete line in `m_pending`, so input may come in parts of any size. `finish` writes
 * that rest and the closing lines, and must be called once, at the end.
 */
#include "streams/encoding/SixBitEncoder.h"

#include "core/Crc24Hash.h"

#include <algorithm>

namespace {

// Both lengths are multiples of 3, so only the last line can have an incomplete group. They give
// 60 and 76 characters.
constexpr std::size_t kBytesPerUuLine = 45;
constexpr std::size_t kBytesPerBase64Line = 57;

} // namespace

SixBitEncoder::SixBitEncoder(VX_ENCODE_TYPE encoding, std::string_view lineEnd)
    : m_alphabet(SixBitAlphabet::of(encoding)), m_lineEnd(lineEnd),
      m_hasLengthCharacter(encoding != VX_ENCODE_BASE64 && encoding != VX_ENCODE_ARMOR),
      m_isBase64(!m_hasLengthCharacter || encoding == VX_ENCODE_UU_BASE64),
      m_bytesPerLine(m_hasLengthCharacter ? kBytesPerUuLine : kBytesPerBase64Line)
{
    if (encoding == VX_ENCODE_ARMOR)
        m_checksum = Crc24Hash::create();
}

void SixBitEncoder::encode(std::string_view bytes, std::string& text)
{
    // The checksum covers the bytes before encoding, as in Base64Decoder.
    if (m_checksum)
        m_checksum->calculate(bytes.data(), static_cast<VXUINT32>(bytes.size()));

    while (!bytes.empty()) {
        const std::string_view part = bytes.substr(0, m_bytesPerLine - m_pending.size());
        bytes.remove_prefix(part.size());
        m_pending += part;
        if (m_pending.size() == m_bytesPerLine) {
            appendLine(m_pending, text);
            m_pending.clear();
        }
    }
}

void SixBitEncoder::finish(std::string& text)
{
    if (!m_pending.empty())
        appendLine(m_pending, text);
    // An empty line, whose length character stands for 0, closes the uuencode forms that are not
    // Base64.
    if (!m_isBase64)
        appendLine({}, text);
    if (m_checksum) {
        VXBuffer checksum;
        m_checksum->getHashValue(checksum);
        text += kBase64Padding;
        appendLine({checksum.chars(), checksum.size()}, text);
    }
}

void SixBitEncoder::appendLine(std::string_view bytes, std::string& text) const
{
    // A full line of 45 bytes begins with `M` in the uuencode alphabet.
    if (m_hasLengthCharacter)
        text += m_alphabet.characterOf(bytes.size());

    // Bytes missing from the last group count as 0.
    const auto byteAt = [bytes](std::size_t i) { return i < bytes.size() ? static_cast<VXBYTE>(bytes[i]) : 0U; };
    std::array<char, kBytesPerBase64Line / kBytesPerGroup * kCharactersPerGroup> line;
    char* out = line.data();
    std::size_t used = 0;
    for (; used < bytes.size(); used += kBytesPerGroup) {
        const VXUINT32 group = byteAt(used) << 16 | byteAt(used + 1) << 8 | byteAt(used + 2);
        *out++ = m_alphabet.characterOf(group >> 3 * kBitsPerCharacter);
        *out++ = m_alphabet.characterOf(group >> 2 * kBitsPerCharacter);
        *out++ = m_alphabet.characterOf(group >> kBitsPerCharacter);
        *out++ = m_alphabet.characterOf(group);
    }
    // One byte still takes a whole group, so `used` is 3 and the last two characters become
    // padding: `M` gives `TQ==`. Other encodings keep the filler, as the length character tells
    // how many bytes count.
    if (m_isBase64)
        std::fill(out - (used - bytes.size()), out, kBase64Padding);
    text.append(line.data(), out).append(m_lineEnd);
}
