#pragma once

#include "codecs/deflate/TokenBuffer.h"

namespace codecs::deflate {

/// The matcher of level 1: greedy, and it tries only the two latest positions whose four bytes hash alike.
class FastMatcher {
public:
    static InputWindow::Shape windowShape(bool plainDeflate);

    FastMatcher();

    /// Turns input into tokens until the pass ends or `tokens` is full.
    void parse(InputWindow& window, TokenBuffer& tokens);

    /// Follows the window, which is about to slide.
    void slide(const InputWindow& window);

private:
    static constexpr std::size_t kBucketCount = 8192;
    static constexpr std::uint16_t kEmpty = 0xFFFF;

    struct Bucket {
        std::uint16_t newer;
        std::uint16_t older;
    };

    std::array<Bucket, kBucketCount> m_buckets;
};

} // namespace codecs::deflate
