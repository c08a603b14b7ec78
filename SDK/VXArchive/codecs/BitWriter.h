#pragma once

#include "codecs/LittleEndian.h"

#include <algorithm>
#include <span>

namespace codecs {

/// Packs bits, least significant first, into a buffer that the caller has sized for the worst case plus `kMargin`.
///
/// An inner loop should work on a local copy, which the compiler can keep in registers.
class BitWriter {
public:
    /// The most bits that one `write` takes.
    static constexpr unsigned kMaxBits = 56;
    /// The bytes beyond the output that a write may overwrite.
    static constexpr std::size_t kMargin = sizeof(std::uint64_t);

    /// Goes on in another buffer. The bits of an unfinished byte come along.
    void setOutput(std::uint8_t* output) { m_next = output; }

    /// The end of the finished bytes.
    std::uint8_t* position() const { return m_next; }

    /// Appends the `count` bits of `value`, which must have no others set. Storing the whole word every time is
    /// cheaper than a branch on whether it is full.
    void write(std::uint64_t value, unsigned count)
    {
        m_bits |= value << m_count;
        m_count += count;
        storeLittle(m_next, m_bits);
        m_next += m_count / 8;
        m_bits >>= m_count & ~7U;
        m_count %= 8;
    }

    /// Finishes the current byte with zeros.
    void alignToByte() { write(0, (8 - m_count) % 8); }

    /// Appends bytes as they are, at a byte boundary.
    void writeBytes(std::span<const std::uint8_t> bytes) { m_next = std::ranges::copy(bytes, m_next).out; }

private:
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
    std::uint8_t* m_next = nullptr;
};

} // namespace codecs
