#pragma once

#include "codecs/BitReader.h"
#include "codecs/BlockCodec.h"

#include <array>
#include <utility>

// Buffers between the call-backs and the engines that work a byte or a code at a time.

namespace codecs {

inline constexpr std::uint32_t kChannelSize = 32768;

class InputChannel {
public:
    static constexpr int kEnd = -1;

    InputChannel(VXCodecRead read, void* context) : m_read(read), m_context(context) {}

    /// The next byte, or kEnd.
    int get()
    {
        if (m_position == m_size && !refill()) [[unlikely]]
            return kEnd;
        return m_buffer[m_position++];
    }

    /// The next bytes, good until the next call; none at the end.
    std::span<const std::uint8_t> getPiece()
    {
        if (m_position == m_size)
            refill();
        const std::uint32_t start = std::exchange(m_position, m_size);
        return {m_buffer.data() + start, m_size - start};
    }

    /// The bytes that came from the call-back and have not been taken.
    std::uint32_t unusedBytes() const { return m_size - m_position; }

private:
    bool refill()
    {
        m_position = 0;
        m_size = m_read(m_buffer.data(), kChannelSize, m_context);
        return m_size > 0;
    }

    const VXCodecRead m_read;
    void* const m_context;
    std::uint32_t m_position = 0;
    std::uint32_t m_size = 0;
    std::array<std::uint8_t, kChannelSize> m_buffer;
};

/// A BitReader that goes on to the next piece of a channel by itself.
class BitChannel : public BitReader {
public:
    explicit BitChannel(InputChannel& input) : m_input(input) {}

    /// Refills and tells whether `count` bits, at most kRefillBits, are there.
    bool fetch(unsigned count)
    {
        while (!has(count) && !BitReader::fetch(count)) {
            const auto piece = m_input.getPiece();
            if (piece.empty())
                return false;
            setInput(piece);
        }
        return true;
    }

private:
    InputChannel& m_input;
};

class OutputChannel {
public:
    OutputChannel(VXCodecWrite write, void* context) : m_write(write), m_context(context) {}

    void put(std::uint8_t byte)
    {
        if (m_size == kChannelSize) [[unlikely]]
            flush();
        m_buffer[m_size++] = byte;
    }

    void put(std::span<const std::uint8_t> bytes)
    {
        for (const std::uint8_t byte : bytes)
            put(byte);
    }

    void flush()
    {
        if (m_size > 0)
            m_write(m_buffer.data(), std::exchange(m_size, 0), m_context);
    }

private:
    const VXCodecWrite m_write;
    void* const m_context;
    std::uint32_t m_size = 0;
    std::array<std::uint8_t, kChannelSize> m_buffer;
};

} // namespace codecs
