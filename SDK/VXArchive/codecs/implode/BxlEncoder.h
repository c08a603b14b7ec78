#pragma once

#include "codecs/BitWriter.h"
#include "codecs/implode/BxlFormat.h"

namespace codecs::implode {

/// Compresses to BXL implode, a block at a time. The output depends on the bytes alone, not on how they were offered.
class BxlEncoder {
public:
    /// `dictionaryBits` is one that the format allows.
    BxlEncoder(bxl::LiteralMode literalMode, unsigned dictionaryBits);

    /// Moves `input` past what fits into the block, and compresses the block when that fills it.
    /// Returns the output, which is good until the next call.
    std::span<const std::uint8_t> add(std::span<const std::uint8_t>& input);
    /// Ends the stream and returns the rest of the output.
    std::span<const std::uint8_t> finish();

private:
    static constexpr unsigned kBlockSize = 4096;
    /// Also the look-ahead: the last bytes of a full block wait for the next, so that no match is cut short.
    static constexpr unsigned kMaxMatch = 516;
    static constexpr unsigned kWindowSize = bxl::kMaxDictionarySize + kMaxMatch + kBlockSize;
    static constexpr unsigned kGroupCount = 2304;
    static constexpr unsigned kMaxBytesPerByte = 2;

    struct Code {
        std::uint16_t value;
        std::uint8_t bits;
    };

    struct Match {
        unsigned length = 0;
        unsigned distance = 0;
    };

    void buildCodes(bxl::LiteralMode literalMode);
    unsigned blockStart() const { return m_dictionarySize + kMaxMatch; }
    unsigned groupAt(unsigned position) const { return 4 * m_window[position] + 5 * m_window[position + 1]; }

    void encodeUpTo(unsigned end, bool endOfData);
    void indexUpTo(unsigned end);
    Match findMatch(unsigned position);
    unsigned matchLength(unsigned candidate, unsigned position) const;

    void write(Code code) { m_writer.write(code.value, code.bits); }
    void writeLiteral();
    void writeMatch(Match match);
    std::span<const std::uint8_t> takeOutput();

    const unsigned m_dictionaryBits;
    const unsigned m_dictionarySize;
    unsigned m_blocksDone = 0;
    unsigned m_loaded = 0;
    /// The next byte of the window to encode.
    unsigned m_position;
    BitWriter m_writer;

    /// These two include the flag bit.
    std::array<Code, bxl::kLiteralCodeBits.size()> m_literalCodes;
    std::array<Code, bxl::kEndLength + 1> m_lengthCodes;
    std::array<Code, bxl::kDistanceSymbols> m_distanceCodes;

    /// The window's positions, sorted by the group of the two bytes there and then by age; and where each group begins.
    std::array<std::uint16_t, kWindowSize + 1> m_positions;
    std::array<std::uint16_t, kGroupCount> m_groupStarts;
    /// The dictionary, the look-ahead, the block, and room for comparing beyond the end of the data.
    std::array<std::uint8_t, kWindowSize + kMaxMatch + sizeof(std::uint64_t)> m_window{};
    std::array<std::uint8_t, (kBlockSize + kMaxMatch) * kMaxBytesPerByte + BitWriter::kMargin> m_output;
};

} // namespace codecs::implode
