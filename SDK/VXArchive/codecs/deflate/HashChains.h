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

    int m_indexed = 0;
    std::array<int, kHeadCount> m_heads; ///< The latest position of each hash.
    std::array<std::uint16_t, InputWindow::kMaxCapacity> m_steps;
};

} // namespace codecs::deflate
