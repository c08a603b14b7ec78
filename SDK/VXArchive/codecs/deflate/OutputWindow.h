#pragma once

#include "codecs/deflate/Format.h"

#include <cstring>
#include <span>

namespace codecs::deflate {

/// The decoder's output, behind the history that matches copy from. It is a line rather than a ring, with room for the
/// longest match after each batch, so that no copy wraps or has to be suspended.
class OutputWindow {
public:
    /// The decoded bytes that have not been handed over.
    std::span<const std::uint8_t> pending() const { return {m_bytes.data() + m_delivered, m_end - m_delivered}; }
    void markDelivered(std::size_t count) { m_delivered += count; }

    /// Makes room for the next batch. Nothing may be pending.
    void beginBatch();

    /// The oldest byte that a match may copy.
    const std::uint8_t* history() const { return m_bytes.data(); }
    /// Where the next byte goes. While it is below `limit`, any one item fits.
    std::uint8_t* next() { return m_bytes.data() + m_end; }
    const std::uint8_t* limit() const { return m_bytes.data() + m_limit; }
    void advanceTo(const std::uint8_t* next) { m_end = static_cast<std::size_t>(next - m_bytes.data()); }

    /// The bytes that the batch still takes.
    std::size_t room() const { return m_limit - std::min(m_end, m_limit); }

    /// Does what a Deflate64 flush point does to a ring of 64 KiB: the write position returns to the ring's start and
    /// the content stays, zeros where nothing was written. Nothing may be pending.
    void restartRing();

    /// Appends a match at `out` and returns its end. Copies whole chunks and so writes a little too far: most matches
    /// are short, and then take no loop at all.
    static std::uint8_t* copyMatch(std::uint8_t* out, std::size_t distance, std::size_t length)
    {
        std::uint8_t* const end = out + length;
        if (distance >= kWideChunk) [[likely]]
            copyChunks<kWideChunk>(out, end, distance, kWideChunk);
        else if (distance == 1)
            std::memset(out, out[-1], length);
        else
            copyChunks<kNarrowChunk>(out, end, distance, std::min(distance, kNarrowChunk));
        return end;
    }

private:
    static constexpr std::size_t kNarrowChunk = 8;
    static constexpr std::size_t kWideChunk = 16;
    static constexpr std::size_t kHistorySize = kMaxDistance64;
    static constexpr std::size_t kBatchSize = 65536;
    /// Sliding after every batch would copy as much again as is decoded.
    static constexpr std::size_t kSlideThreshold = kHistorySize + 2 * kBatchSize;

    /// Of each chunk only the first `step` bytes need be right; the next one overwrites the others.
    template <std::size_t ChunkSize>
    static void copyChunks(std::uint8_t* out, const std::uint8_t* end, std::size_t distance, std::size_t step)
    {
        do {
            std::memmove(out, out - distance, ChunkSize);
            out += step;
            std::memmove(out, out - distance, ChunkSize);
            out += step;
        } while (out < end);
    }

    /// Moves the history to the start, after zeros if it is short.
    void slide();

    std::size_t m_end = 0;
    std::size_t m_delivered = 0;
    std::size_t m_limit = 0;
    std::size_t m_ringOffset = 0; ///< Added to a position, gives its place in the ring, modulo the ring's size.
    std::array<std::uint8_t, kSlideThreshold + kBatchSize + kMaxMatch64 + 2 * kWideChunk> m_bytes;
};

} // namespace codecs::deflate
