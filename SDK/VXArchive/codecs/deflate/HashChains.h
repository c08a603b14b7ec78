#pragma once

#include "codecs/deflate/InputWindow.h"

namespace codecs::deflate {

/// Links every position of the window to the previous one whose three bytes hash alike.
class HashChains {
public:
    /// The step of a position without a predecessor. It leads out of reach, so a walk needs no test for it.
    static constexpr int kNoStep = InputWindow::kReach64 + 1;

    HashChains();

    /// Links all positions that have come into the window since the last call, also those ahead of the current one.
    /// The last two hash the padding; a wrong chain only costs a match, since candidates are compared.
    void index(const InputWindow& window);

    /// Follows the window, which is about to slide.
    void slide(const InputWindow& window);

    /// For each position, how far back its predecessor is.
    const std::uint16_t* steps() const { return m_steps.data(); }

private:
    static constexpr std::size_t kHeadCount = 16384;
    static constexpr int kNoHead = -kNoStep;
    /// A stream that all fits in one window of at most this many positions clears only the heads that it uses: most
    /// entries of an archive are small, and clearing all 64 KiB of heads is a good part of what they cost.
    static constexpr int kMostSparseHeads = 2048;

    static std::uint32_t startHash(const std::uint8_t* bytes)
    {
        return (std::uint32_t{bytes[0]} << kHashShift) + bytes[1];
    }
    static std::uint32_t nextHash(std::uint32_t hash, std::uint8_t byte) { return (hash << kHashShift) + byte; }
    static constexpr unsigned kHashShift = 5;

    void clearHeadsFor(const InputWindow& window);
    void clearAllHeads();

    int m_indexed = 0;
    bool m_headsCleared = false;
    int m_sparseCount = 0;               ///< Of the heads in `m_sparseHeads`, while only they are cleared.
    std::array<int, kHeadCount> m_heads; ///< The latest position of each hash.
    std::array<std::uint16_t, kMostSparseHeads> m_sparseHeads;
    std::array<std::uint16_t, InputWindow::kMaxCapacity> m_steps;
};

} // namespace codecs::deflate
