#pragma once

#include "codecs/LittleEndian.h"

#include <algorithm>
#include <span>

namespace codecs {

/// The low `count` bits of `bits`; `count` is below 64.
constexpr std::uint64_t lowBits(std::uint64_t bits, unsigned count)
{
    return bits & ((std::uint64_t{1} << count) - 1);
}

/// Reads bits, least significant first, from input that arrives in pieces. Bits beyond the input peek as zeros, so a
/// decoder looks a code up first and then asks whether it `has` that many bits.
///
/// An inner loop should work on a local copy, which the compiler can keep in registers.
class BitReader {
public:
    /// A refill holds at least this many bits afterwards, unless the input runs out.
    static constexpr unsigned kRefillBits = 56;
    /// The unread bytes that `refillUnchecked` needs.
    static constexpr std::size_t kRefillMargin = sizeof(std::uint64_t);

    /// Goes on with another piece of input, after the bits that are held.
    void setInput(std::span<const std::uint8_t> input)
    {
        m_next = input.data();
        m_end = input.data() + input.size();
    }

    /// The bytes of the current piece that have not been taken into the bit buffer.
    std::size_t unreadBytes() const { return static_cast<std::size_t>(m_end - m_next); }

    /// Refills with one load and no branch. All 64 bits of `peek` are true input afterwards: those that are not yet
    /// counted are loaded again, unchanged, by the next refill.
    void refillUnchecked()
    {
        m_bits |= loadLittle<std::uint64_t>(m_next) << m_count;
        m_next += (m_count ^ 63) / 8;
        m_count |= kRefillBits;
    }

    void refill()
    {
        if (unreadBytes() >= kRefillMargin)
            return refillUnchecked();
        for (; m_count < kRefillBits && m_next != m_end; m_count += 8)
            m_bits |= std::uint64_t{*m_next++} << m_count;
    }

    bool has(unsigned count) const { return m_count >= count; }

    /// Refills and tells whether `count` bits are there.
    bool fetch(unsigned count)
    {
        refill();
        return has(count);
    }

    std::uint64_t peek() const { return m_bits; }

    /// Drops `count` bits, which must be held.
    void skip(unsigned count)
    {
        m_bits >>= count;
        m_count -= count;
    }

    /// Takes up to 32 bits, which must be held.
    std::uint32_t take(unsigned count)
    {
        const auto value = static_cast<std::uint32_t>(lowBits(m_bits, count));
        skip(count);
        return value;
    }

    void alignToByte() { skip(m_count % 8); }

    /// Returns the whole bytes in the bit buffer to the input. They must have come from the current piece.
    void unreadWholeBytes()
    {
        m_next -= m_count / 8;
        m_count %= 8;
        m_bits = lowBits(m_bits, m_count);
    }

    /// Takes up to `limit` bytes as they are. The bit buffer must be empty: see `unreadWholeBytes`.
    std::span<const std::uint8_t> takeBytes(std::size_t limit)
    {
        const std::span bytes(m_next, std::min(limit, unreadBytes()));
        m_next += bytes.size();
        return bytes;
    }

private:
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
    const std::uint8_t* m_next = nullptr;
    const std::uint8_t* m_end = nullptr;
};

} // namespace codecs
