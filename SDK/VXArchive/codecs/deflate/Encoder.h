#pragma once

#include "codecs/deflate/BlockWriter.h"
#include "codecs/deflate/FastMatcher.h"
#include "codecs/deflate/LazyMatcher.h"

#include <variant>

namespace codecs::deflate {

/// The Deflate and Deflate64 compressor behind every deflate interface. The caller adds input and then asks for blocks
/// until none comes. Only a full window is compressed before the end, so the output does not depend on how the input
/// was cut.
class Encoder {
public:
    Encoder(unsigned level, bool plainDeflate);

    /// Where the next input goes. Empty until the blocks of a full window have been taken.
    std::span<std::uint8_t> freeSpace() { return m_window.freeSpace(); }
    /// Accepts `count` bytes that were placed in the free space.
    void commit(std::size_t count);
    /// Copies what fits into the free space and returns how much that was.
    std::size_t add(std::span<const std::uint8_t> input);
    /// Says that no more input follows.
    void endInput() { m_inputEnded = true; }

    /// Compresses until a block is complete and returns its bytes, which stay valid until the next call. Returns
    /// nothing when more input is needed, and after the final block.
    std::span<const std::uint8_t> nextBlock();

    /// Whether the final block has been returned.
    bool isFinished() const { return m_finished; }

private:
    using Matcher = std::variant<FastMatcher, LazyMatcher>;

    std::span<const std::uint8_t> writeFullBlock();
    void slide();

    bool m_inputEnded = false;
    bool m_finished = false;
    // These only steer the matcher, and wrap at 4 GiB.
    std::uint32_t m_bytesIn = 0;
    std::uint32_t m_bytesOut = 0;
    InputWindow m_window;
    Matcher m_matcher;
    TokenBuffer m_tokens;
    BlockWriter m_blockWriter;
};

} // namespace codecs::deflate
