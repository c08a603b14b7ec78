#pragma once

#include "codecs/ByteChannel.h"
#include "codecs/HuffmanTable.h"

namespace codecs::lzh {

/// Thrown inside the decoders, and caught before they return.
struct CorruptData {};

inline void require(bool condition)
{
    if (!condition) [[unlikely]]
        throw CorruptData();
}

/// Reads bits most significant first. Each byte is mirrored as it arrives, which lets the bit reader and the Huffman
/// tables of the ZIP methods serve here too. Taking a bit beyond the input is corruption; looking at it is not.
class BitSource {
public:
    BitSource(VXCodecRead read, void* context) : m_read(read), m_context(context) {}
    BitSource(const BitSource&) = delete;
    BitSource& operator=(const BitSource&) = delete;

    /// A number of up to 16 bits.
    std::uint32_t take(unsigned count)
    {
        require(m_bits.fetch(count));
        return reverseCode(m_bits.take(count), count);
    }

    /// Counts ones up to a zero, which is taken too, or until there are `limit` of them.
    unsigned takeOnes(unsigned limit)
    {
        unsigned count = 0;
        while (count < limit && take(1) != 0)
            ++count;
        return count;
    }

    template <class Table>
    std::uint32_t takeSymbol(const Table& table)
    {
        m_bits.fetch(kMaxHuffmanLength);
        const HuffmanEntry entry = table.lookUp(m_bits.peek());
        require(!entry.is(HuffmanEntry::kInvalid) && m_bits.has(entry.bitCount()));
        m_bits.skip(entry.bitCount());
        return entry.value();
    }

private:
    static std::uint32_t readMirrored(std::uint8_t* buffer, std::uint32_t size, void* context)
    {
        const auto& self = *static_cast<BitSource*>(context);
        const std::uint32_t count = self.m_read(buffer, size, self.m_context);
        for (std::uint8_t& byte : std::span(buffer, count))
            byte = static_cast<std::uint8_t>(reverseCode(byte, 8));
        return count;
    }

    const VXCodecRead m_read;
    void* const m_context;
    InputChannel m_input{readMirrored, this};
    BitChannel m_bits{m_input};
};

} // namespace codecs::lzh
