#pragma once

#include "codecs/HuffmanTable.h"

namespace codecs::implode {

/// Reads the fields of one literal or match from a copy of the reader, and notes when they run past its bits. That way
/// a decoder tests for the end of the input once for each item, and can take an incomplete item up again.
class ItemReader {
public:
    explicit ItemReader(const BitReader& reader) : m_bits(reader.peek()) {}

    std::uint64_t peek() const { return m_bits; }

    unsigned take(unsigned count)
    {
        const auto value = static_cast<unsigned>(lowBits(m_bits, count));
        m_bits >>= count;
        m_taken += count;
        return value;
    }

    /// Takes the item from `reader`, unless that holds only a part of it.
    [[nodiscard]] bool commit(BitReader& reader) const
    {
        if (!reader.has(m_taken))
            return false;
        reader.skip(m_taken);
        return true;
    }

private:
    std::uint64_t m_bits;
    unsigned m_taken = 0;
};

/// A code of Implode or BXL implode. Both use canonical Huffman codes with every bit inverted.
template <std::size_t SymbolCount>
class PrefixCode {
public:
    /// Refuses lengths that do not fill the code space exactly.
    [[nodiscard]] bool build(std::span<const std::uint8_t, SymbolCount> lengths)
    {
        std::array<HuffmanEntry, SymbolCount> meanings;
        for (std::uint32_t symbol = 0; symbol < SymbolCount; ++symbol)
            meanings[symbol] = HuffmanEntry(HuffmanEntry::kLiteral, symbol);
        return m_table.build(lengths, meanings);
    }

    unsigned decode(ItemReader& item) const
    {
        const HuffmanEntry entry = m_table.lookUp(~item.peek());
        item.take(entry.bitCount());
        return entry.value();
    }

private:
    static constexpr unsigned kRootBits = 10;

    HuffmanTable<kRootBits, kMaxHuffmanLength, SymbolCount> m_table;
};

} // namespace codecs::implode
