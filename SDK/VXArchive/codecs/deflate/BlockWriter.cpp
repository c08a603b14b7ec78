#include "codecs/deflate/BlockWriter.h"

#include "codecs/Huffman.h"

#include <numeric>

namespace codecs::deflate {
namespace {

// The rules that choose a block's type. They are rough, but changing them would change the output.
/// Less input than this does not repay a dynamic header.
constexpr std::size_t kMinDynamicSize = 300;
/// A block whose matches cover one byte for this many literals is coded without an estimate.
constexpr std::size_t kLiteralsPerMatchByte = 32;
/// What the estimate allows for the block's type and counts.
constexpr std::size_t kEstimatedFrameBits = 11;
/// How many bytes coding must lose for the block to be stored.
constexpr std::size_t kStoreMargin = 32;

/// How the head of a token is sent.
struct HeadCoding {
    std::uint16_t symbol;
    std::uint8_t extra;
    std::uint8_t extraBits;
};

constexpr auto kHeadCodings = [] {
    std::array<HeadCoding, Token::kHeadCount> codings{};
    for (std::uint16_t byte = 0; byte < Token::kFirstLengthHead; ++byte)
        codings[byte] = {byte, 0, 0};
    for (std::uint16_t symbol = kFirstLengthSymbol; symbol < kLastLengthSymbol; ++symbol) {
        const Range range = lengthRange(symbol);
        for (std::uint8_t extra = 0; extra < 1U << range.extraBits; ++extra)
            codings[Token::kFirstLengthHead + range.base + extra - kMinMatch] = {
                symbol, extra, static_cast<std::uint8_t>(range.extraBits)};
    }
    codings[Token::kLastHead] = {kLastLengthSymbol, 0, 0};
    return codings;
}();

/// The Huffman code made for one alphabet of a block.
template <std::size_t SymbolCount>
class FittedCode {
public:
    explicit FittedCode(std::span<const std::uint32_t, SymbolCount> frequencies) : m_frequencies(frequencies)
    {
        buildCodeLengths(frequencies, kMaxCodeLength, m_lengths);
        while (m_lengths[m_used - 1] == 0)
            --m_used;
    }

    /// The code lengths up to the last symbol that has a code.
    std::span<const std::uint8_t> lengths() const { return {m_lengths.data(), m_used}; }

    /// The size of all symbols, with the extra bits that `range` gives to those from `firstWithRange` on.
    std::size_t bits(unsigned firstWithRange, Range (*range)(unsigned)) const
    {
        std::size_t sum = 0;
        for (unsigned symbol = 0; symbol < m_used; ++symbol)
            sum +=
                m_frequencies[symbol] * (m_lengths[symbol] + (symbol < firstWithRange ? 0 : range(symbol).extraBits));
        return sum;
    }

private:
    std::span<const std::uint32_t, SymbolCount> m_frequencies;
    std::array<std::uint8_t, SymbolCount> m_lengths;
    std::size_t m_used = SymbolCount;
};

/// Sends tokens in a given pair of codes.
class TokenCoder {
public:
    TokenCoder(std::span<const std::uint8_t> literalLengths, std::span<const std::uint8_t> distanceLengths)
    {
        std::array<std::uint16_t, kLiteralSymbols> codes;
        assignCanonicalCodes(literalLengths, codes);
        m_endOfBlock = {codes[kEndOfBlock], literalLengths[kEndOfBlock]};
        for (unsigned head = 0; head < Token::kHeadCount && kHeadCodings[head].symbol < literalLengths.size(); ++head) {
            const HeadCoding coding = kHeadCodings[head];
            const unsigned length = literalLengths[coding.symbol];
            m_heads[head] = {codes[coding.symbol] | std::uint32_t{coding.extra} << length, length + coding.extraBits};
        }

        assignCanonicalCodes(distanceLengths, codes);
        for (unsigned symbol = 0; symbol < distanceLengths.size(); ++symbol) {
            const std::uint8_t length = distanceLengths[symbol];
            m_distances[symbol] = {codes[symbol], length,
                                   static_cast<std::uint8_t>(length + distanceRange(symbol).extraBits)};
        }
        m_distances[Token::kNoDistance] = {0, 0, 0};
    }

    /// A whole token is two look-ups and one write; a literal's distance simply has no bits.
    void write(const TokenBuffer& tokens, BitWriter& blockWriter) const
    {
        BitWriter writer = blockWriter;
        const unsigned longHead = tokens.isPlainDeflate() ? Token::kHeadCount : Token::kLastHead;
        auto longLength = tokens.longLengths().begin();
        for (const Token token : tokens.tokens()) {
            Bits head = m_heads[token.head()];
            if (token.head() == longHead) [[unlikely]] {
                writer.write(head.value, head.count);
                head = {*longLength++, kLongLengthBits};
            }
            const DistanceCode distance = m_distances[token.distanceSymbol()];
            const std::uint64_t distanceBits = distance.code | token.distanceExtra() << distance.codeLength;
            writer.write(head.value | distanceBits << head.count, head.count + distance.totalLength);
        }
        writer.write(m_endOfBlock.value, m_endOfBlock.count);
        blockWriter = writer;
    }

private:
    struct Bits {
        std::uint32_t value;
        unsigned count;
    };

    struct DistanceCode {
        std::uint16_t code;
        std::uint8_t codeLength;
        std::uint8_t totalLength; ///< With the extra bits.
    };

    Bits m_endOfBlock;
    std::array<Bits, Token::kHeadCount> m_heads;
    std::array<DistanceCode, Token::kNoDistance + 1> m_distances;
};

std::array<std::uint32_t, kLiteralSymbols> literalFrequencies(const TokenBuffer& tokens)
{
    std::array<std::uint32_t, kLiteralSymbols> frequencies{};
    for (unsigned head = 0; head < Token::kHeadCount; ++head)
        frequencies[kHeadCodings[head].symbol] += tokens.headCounts()[head];
    frequencies[kEndOfBlock] = 1;
    return frequencies;
}

} // namespace

std::span<const std::uint8_t> BlockWriter::write(const TokenBuffer& tokens, const InputWindow& window, bool isFinal)
{
    m_writer.setOutput(m_output.data());
    m_writer.write(isFinal ? 1 : 0, 1);
    writeBody(tokens, window);
    if (isFinal)
        m_writer.alignToByte();
    return {m_output.data(), m_writer.position()};
}

void BlockWriter::writeBody(const TokenBuffer& tokens, const InputWindow& window)
{
    const std::size_t matchCount = std::reduce(tokens.distanceCounts().begin(), tokens.distanceCounts().end());
    const std::size_t literalCount = tokens.tokens().size() - matchCount;
    const std::size_t rawSize = literalCount + tokens.matchBytes();
    if (rawSize < kMinDynamicSize) {
        m_writer.write(kFixedBlock, kBlockTypeBits);
        TokenCoder(kFixedLiteralLengths, kFixedDistanceLengths).write(tokens, m_writer);
        return;
    }

    const auto frequencies = literalFrequencies(tokens);
    const FittedCode<kLiteralSymbols> literals(frequencies);
    const FittedCode<kDistanceSymbols> distances(tokens.distanceCounts());
    const DynamicHeader header(literals.lengths(), distances.lengths());

    const bool matchesPay = matchCount > 1 && tokens.matchBytes() >= literalCount / kLiteralsPerMatchByte;
    if (m_mayStore && !matchesPay) {
        const std::size_t estimatedBits = kEstimatedFrameBits + header.bodyBits() +
                                          literals.bits(kFirstLengthSymbol, lengthRange) +
                                          distances.bits(0, distanceRange);
        // Such a block is nearly all literals, so it is smaller than the history that a slide keeps.
        if (estimatedBits / 8 >= rawSize + kStoreMargin)
            return writeStored({window.bytes.data() + window.position - rawSize, rawSize});
    }

    m_writer.write(kDynamicBlock, kBlockTypeBits);
    header.write(m_writer);
    TokenCoder(literals.lengths(), distances.lengths()).write(tokens, m_writer);
}

void BlockWriter::writeStored(std::span<const std::uint8_t> bytes)
{
    m_writer.write(kStoredBlock, kBlockTypeBits);
    m_writer.alignToByte();
    m_writer.write(bytes.size(), kStoredSizeBits);
    m_writer.write(bytes.size() ^ kStoredSizeMask, kStoredSizeBits);
    m_writer.writeBytes(bytes);
}

} // namespace codecs::deflate
