#pragma once

#include "codecs/BitWriter.h"
#include "codecs/deflate/Format.h"

namespace codecs::deflate {

/// The header of a dynamic block: the code lengths of both alphabets, run-length coded and then Huffman coded.
class DynamicHeader {
public:
    /// An upper bound of a header's size in bytes.
    static constexpr std::size_t kMaxSize = kLiteralSymbols + kDistanceSymbols + kHeaderSymbols;

    /// Both spans end with their last used symbol.
    DynamicHeader(std::span<const std::uint8_t> literalLengths, std::span<const std::uint8_t> distanceLengths);

    /// The header's size without its three counts.
    std::size_t bodyBits() const;

    void write(BitWriter& writer) const;

private:
    struct Run {
        std::uint8_t symbol;
        std::uint8_t extra;
    };

    // Each codes the start of `count` equal lengths and returns how many of them it covered.
    unsigned addZeros(unsigned count);
    unsigned addRepeats(std::uint8_t length, unsigned count);
    unsigned addRun(std::uint8_t symbol, unsigned count);

    std::span<const Run> runs() const { return {m_runs.data(), m_runCount}; }

    const std::size_t m_literalCount;
    const std::size_t m_distanceCount;
    std::size_t m_headerCount = kHeaderSymbols;
    std::size_t m_runCount = 0;
    std::array<Run, kLiteralSymbols + kDistanceSymbols> m_runs;
    std::array<std::uint8_t, kHeaderSymbols> m_lengths;
};

} // namespace codecs::deflate
