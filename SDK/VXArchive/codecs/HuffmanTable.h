#pragma once

#include "codecs/BitReader.h"
#include "codecs/Huffman.h"

#include <array>

namespace codecs {

/// What a code stands for and how many bits it takes, in one word, so that one load tells a decoder all it needs.
class HuffmanEntry {
public:
    /// Each kind but the first has a bit of its own, which makes testing for one or for several equally cheap.
    enum Kind : std::uint32_t {
        kNumber = 0,       ///< The value is a base, to which the extra bits after the code are added.
        kLiteral = 0x8000, ///< The value stands for itself.
        kControl = 0x4000, ///< The value means something to the decoder alone.
        kLink = 0x2000,    ///< The code is long: the value is the start of a second-level table.
        kInvalid = 0x1000, ///< The bits belong to no code, or to a symbol that must not occur.
    };

    HuffmanEntry() = default;
    constexpr explicit HuffmanEntry(Kind kind, std::uint32_t value = 0, unsigned extraBits = 0)
        : m_word(value << kValueShift | kind | extraBits)
    {}

    /// The entry of the same symbol, with a code of `length` bits.
    constexpr HuffmanEntry withCode(unsigned length) const
    {
        HuffmanEntry entry = *this;
        entry.m_word += length << kCodeLengthShift | length;
        return entry;
    }

    constexpr bool is(Kind kind) const { return (m_word & kind) != 0; }
    constexpr bool isNumber() const { return (m_word & (kLiteral | kControl | kLink | kInvalid)) == 0; }
    constexpr std::uint32_t value() const { return m_word >> kValueShift; }
    /// The bits of the code and its extra bits together; of a link, the index width of its table.
    constexpr unsigned bitCount() const { return m_word & kFieldMask; }

    /// Takes the code and its extra bits, which `reader` must hold, and returns the value plus the extra bits.
    std::uint32_t take(BitReader& reader) const
    {
        const std::uint64_t bits = lowBits(reader.peek(), bitCount());
        reader.skip(bitCount());
        return value() + static_cast<std::uint32_t>(bits >> (m_word >> kCodeLengthShift & kFieldMask));
    }

private:
    // Counts are six bits wide because shift instructions apply that mask for free.
    static constexpr std::uint32_t kFieldMask = 63;
    static constexpr unsigned kCodeLengthShift = 6;
    static constexpr unsigned kValueShift = 16;

    std::uint32_t m_word;
};

/// The untyped body of `HuffmanTable::build`.
bool buildHuffmanTable(std::span<HuffmanEntry> table, unsigned rootBits, std::span<const std::uint8_t> lengths,
                       std::span<const HuffmanEntry> meanings);

/// Decodes a canonical Huffman code that is sent first bit first: one look-up for codes of up to `RootBits` bits, two
/// for longer ones.
template <unsigned RootBits, unsigned MaxLength, std::size_t MaxSymbols>
class HuffmanTable {
    static_assert(RootBits <= MaxLength && MaxLength <= kMaxHuffmanLength && MaxSymbols <= kMaxHuffmanSymbols);

public:
    /// Builds the table from each symbol's code length (0: unused; at most `MaxLength`) and meaning. Refuses lengths
    /// that do not fill the code space exactly, unless they hold one code or none.
    [[nodiscard]] bool build(std::span<const std::uint8_t> lengths, std::span<const HuffmanEntry, MaxSymbols> meanings)
    {
        return buildHuffmanTable(m_entries, RootBits, lengths, meanings);
    }

    /// The first look-up alone, which may give a link.
    HuffmanEntry lookUpRoot(std::uint64_t bits) const { return m_entries[lowBits(bits, RootBits)]; }

    HuffmanEntry lookUp(std::uint64_t bits) const
    {
        const HuffmanEntry entry = lookUpRoot(bits);
        if (entry.is(HuffmanEntry::kLink)) [[unlikely]]
            return m_entries[entry.value() + lowBits(bits >> RootBits, entry.bitCount())];
        return entry;
    }

private:
    // A second-level table of n bits serves at least n + 1 symbols, so the widest ones cost the most per symbol.
    static constexpr unsigned kWidestLink = MaxLength - RootBits;
    static constexpr std::size_t kLinkedEntries = (MaxSymbols / (kWidestLink + 1) + 1) << kWidestLink;

    std::array<HuffmanEntry, (std::size_t{1} << RootBits) + kLinkedEntries> m_entries;
};

} // namespace codecs
