#include "codecs/HuffmanTable.h"

namespace codecs {
namespace {

constexpr HuffmanEntry kNoCode(HuffmanEntry::kInvalid);

struct Code {
    std::uint16_t symbol;
    std::uint16_t bits; ///< First bit in bit 0.
    unsigned length;
};

/// The codes that a set of lengths stands for, in canonical order.
class CodeList {
public:
    explicit CodeList(std::span<const std::uint8_t> lengths)
    {
        std::array<unsigned, kMaxHuffmanLength + 1> counts{};
        for (const std::uint8_t length : lengths)
            ++counts[length];

        std::array<unsigned, kMaxHuffmanLength + 1> nextIndex;
        std::array<std::uint32_t, kMaxHuffmanLength + 1> nextCode;
        for (unsigned length = 1; length <= kMaxHuffmanLength; ++length) {
            m_usedSpace *= 2;
            nextIndex[length] = m_size;
            nextCode[length] = m_usedSpace;
            m_size += counts[length];
            m_usedSpace += counts[length];
        }

        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            if (const unsigned length = lengths[symbol]; length != 0)
                m_codes[nextIndex[length]++] = {static_cast<std::uint16_t>(symbol),
                                                static_cast<std::uint16_t>(reverseCode(nextCode[length]++, length)),
                                                length};
        }
    }

    bool isDecodable() const { return m_usedSpace == 1U << kMaxHuffmanLength || m_size <= 1; }
    std::span<const Code> codes() const { return {m_codes.data(), m_size}; }

private:
    std::array<Code, kMaxHuffmanSymbols> m_codes;
    unsigned m_size = 0;
    std::uint32_t m_usedSpace = 0; ///< In codes of the greatest length.
};

/// Enters the short codes and returns the others. The table grows by doubling, one length at a time, so each code is
/// stored once and repeated by block copies.
std::span<const Code> fillRoot(HuffmanEntry* table, unsigned rootBits, std::span<const Code> codes,
                               std::span<const HuffmanEntry> meanings)
{
    auto code = codes.begin();
    table[0] = kNoCode;
    for (unsigned length = 1; length <= rootBits; ++length) {
        const std::size_t half = std::size_t{1} << (length - 1);
        std::copy_n(table, half, table + half);
        for (; code != codes.end() && code->length == length; ++code)
            table[code->bits] = meanings[code->symbol].withCode(length);
    }
    return {code, codes.end()};
}

/// Enters the long codes, longest first: the first one met under a root entry decides the width of its table.
void fillLinked(HuffmanEntry* table, unsigned rootBits, std::span<const Code> codes,
                std::span<const HuffmanEntry> meanings)
{
    std::uint32_t tableEnd = 1U << rootBits;
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        const unsigned tailBits = code->length - rootBits;
        HuffmanEntry& link = table[lowBits(code->bits, rootBits)];
        if (!link.is(HuffmanEntry::kLink)) {
            link = HuffmanEntry(HuffmanEntry::kLink, tableEnd, tailBits);
            std::fill_n(table + tableEnd, 1U << tailBits, kNoCode);
            tableEnd += 1U << tailBits;
        }
        for (unsigned index = code->bits >> rootBits; index < 1U << link.bitCount(); index += 1U << tailBits)
            table[link.value() + index] = meanings[code->symbol].withCode(code->length);
    }
}

} // namespace

bool buildHuffmanTable(std::span<HuffmanEntry> table, unsigned rootBits, std::span<const std::uint8_t> lengths,
                       std::span<const HuffmanEntry> meanings)
{
    const CodeList list(lengths);
    if (!list.isDecodable())
        return false;
    const std::span<const Code> longCodes = fillRoot(table.data(), rootBits, list.codes(), meanings);
    fillLinked(table.data(), rootBits, longCodes, meanings);
    return true;
}

} // namespace codecs
