#pragma once

#include "codecs/lzh/BitSource.h"

#include <cstring>
#include <memory>
#include <span>

namespace codecs::lzh {

inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 256;

/// The output, behind as much history as a match can reach. History and output are one straight run of memory, so no
/// copy has to wrap. Before the first byte lie zeros.
class Window {
public:
    Window(std::uint32_t historySize, VXCodecWrite write, void* context)
        : m_historySize(historySize), m_write(write), m_context(context),
          m_buffer(std::make_unique_for_overwrite<std::uint8_t[]>(historySize + kChunkSize + kMaxMatch + kWordSize)),
          m_chunk(m_buffer.get() + historySize), m_next(m_chunk)
    {
        std::memset(m_buffer.get(), 0, historySize);
    }

    /// Runs `step`, which adds one literal or match, until `size` bytes have been written.
    template <class Step>
    bool fill(std::uint64_t size, Step step)
    try {
        while (size > 0) {
            const std::uint8_t* const end = m_chunk + std::min<std::uint64_t>(size, kChunkSize);
            while (m_next < end)
                step();
            size -= flush(size);
        }
        return true;
    } catch (const CorruptData&) {
        flush(size);
        return false;
    }

    /// Puts `bytes` at the end of the history, in place of the zeros. Only before the first step.
    void preset(std::span<const std::uint8_t> bytes)
    {
        require(bytes.size() <= m_historySize);
        std::memcpy(m_chunk - bytes.size(), bytes.data(), bytes.size());
    }

    void putLiteral(std::uint32_t byte) { *m_next++ = static_cast<std::uint8_t>(byte); }

    /// Position 0 is the last byte.
    void putMatch(unsigned length, std::uint32_t position)
    {
        require(position < m_historySize);
        std::uint8_t* to = m_next;
        const std::uint8_t* from = to - position - 1;
        std::uint8_t* const end = to + length;
        if (position + 1 >= kWordSize) {
            for (; to < end; to += kWordSize, from += kWordSize)
                std::memcpy(to, from, kWordSize);
        } else {
            while (to < end)
                *to++ = *from++;
        }
        m_next = end;
    }

private:
    static constexpr std::uint32_t kChunkSize = 256 * 1024;
    static constexpr unsigned kWordSize = 8;

    std::uint32_t flush(std::uint64_t limit)
    {
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_next - m_chunk, limit));
        if (count > 0)
            m_write(m_chunk, count, m_context);
        std::memmove(m_buffer.get(), m_next - m_historySize, m_historySize);
        m_next = m_chunk;
        return count;
    }

    const std::uint32_t m_historySize;
    const VXCodecWrite m_write;
    void* const m_context;
    const std::unique_ptr<std::uint8_t[]> m_buffer;
    std::uint8_t* const m_chunk;
    std::uint8_t* m_next;
};

} // namespace codecs::lzh
