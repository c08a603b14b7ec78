#pragma once

#include "codecs/ByteChannel.h"

namespace codecs::ppmd {

/// What the two directions of the carry-less range coder share: an interval that each coded symbol narrows.
class RangeCoder {
public:
    /// Cuts the interval into `scale` parts; false when it has too few.
    [[nodiscard]] bool divide(std::uint32_t scale) { return scale != 0 && (m_range /= scale) != 0; }
    /// Cuts it into 2^`bits` parts, which it always has after normalising.
    void divideByPowerOfTwo(unsigned bits) { m_range >>= bits; }

    /// Keeps `count` parts from `start`.
    void narrow(std::uint32_t start, std::uint32_t count)
    {
        m_low += start * m_range;
        m_range *= count;
    }

protected:
    static constexpr unsigned kTopShift = 24;
    static constexpr unsigned kCodeBytes = 4;

    /// Whether the top byte is settled. Rather than let a carry happen, gives up the upper end of a small interval.
    bool settleTopByte()
    {
        constexpr std::uint32_t TOP = 1U << kTopShift;
        constexpr std::uint32_t BOT = 1U << 15;
        if ((m_low ^ (m_low + m_range)) < TOP)
            return true;
        if (m_range >= BOT)
            return false;
        m_range = -m_low & (BOT - 1);
        return true;
    }

    void dropTopByte()
    {
        m_low <<= 8;
        m_range <<= 8;
    }

    std::uint32_t m_low = 0;
    std::uint32_t m_range = UINT32_MAX;
};

class RangeEncoder : public RangeCoder {
public:
    explicit RangeEncoder(OutputChannel& output) : m_output(output) {}

    void normalize()
    {
        while (settleTopByte())
            writeTopByte();
    }

    void finish()
    {
        for (unsigned count = 0; count < kCodeBytes; ++count)
            writeTopByte();
    }

private:
    void writeTopByte()
    {
        m_output.put(m_low >> kTopShift);
        dropTopByte();
    }

    OutputChannel& m_output;
};

class RangeDecoder : public RangeCoder {
public:
    explicit RangeDecoder(InputChannel& input) : m_input(input)
    {
        for (unsigned count = 0; count < kCodeBytes; ++count)
            readByte();
    }

    /// The part of the divided interval that the input points to.
    std::uint32_t part() const { return (m_code - m_low) / m_range; }
    /// `part() < count`, without the division.
    bool isBelow(std::uint32_t count) const { return m_code - m_low < std::uint64_t{count} * m_range; }

    void normalize()
    {
        while (settleTopByte()) {
            readByte();
            dropTopByte();
        }
    }

    /// Whether more input was needed than there is. A complete stream never needs that.
    bool isStarved() const { return m_starved; }

private:
    void readByte()
    {
        const int byte = m_input.get();
        m_starved |= byte == InputChannel::kEnd;
        m_code = m_code << 8 | static_cast<std::uint32_t>(byte);
    }

    InputChannel& m_input;
    std::uint32_t m_code = 0;
    bool m_starved = false;
};

} // namespace codecs::ppmd
