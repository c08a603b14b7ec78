#pragma once

#include "codecs/deflate/InputWindow.h"

namespace codecs::deflate {

/// A literal or a match. Both have the same three fields, so that the block writer need not branch on which it is.
class Token {
public:
    /// Heads are the 256 literals, then one for each match length; all lengths from `kMaxMatch` up share the last.
    static constexpr unsigned kFirstLengthHead = 256;
    static constexpr unsigned kLastHead = kFirstLengthHead + kMaxMatch - kMinMatch;
    static constexpr unsigned kHeadCount = kLastHead + 1;
    /// The distance symbol of a literal.
    static constexpr unsigned kNoDistance = kDistanceSymbols;

    Token() = default;
    Token(unsigned head, unsigned distanceSymbol, unsigned distanceExtra)
        : m_word(head << kHeadShift | distanceExtra << kExtraShift | distanceSymbol)
    {}

    unsigned head() const { return m_word >> kHeadShift; }
    unsigned distanceSymbol() const { return m_word & ((1U << kExtraShift) - 1); }
    unsigned distanceExtra() const { return static_cast<std::uint16_t>(m_word >> kExtraShift); }

private:
    static constexpr unsigned kExtraShift = 6;
    static constexpr unsigned kHeadShift = kExtraShift + 16;

    std::uint32_t m_word;
};

/// The tokens of one block, and how often each head and distance symbol occurs among them.
///
/// Where blocks end is part of the output. Tokens are charged what they would take if packed into bytes, with one
/// flag bit each, and a block ends with the first whole group of 16 that uses up its budget.
class TokenBuffer {
public:
    /// The greatest budget, in bytes.
    static constexpr unsigned kMaxBudget = 24576;

    explicit TokenBuffer(bool plainDeflate) : m_plainDeflate(plainDeflate) {}

    void setBudget(unsigned bytes) { m_budget = 8 * std::size_t{bytes}; }
    bool isFull() const { return m_cost >= m_budget && m_count % kGroupSize == 0; }

    void addLiteral(std::uint8_t byte)
    {
        m_tokens[m_count++] = Token(byte, Token::kNoDistance, 0);
        ++m_headCounts[byte];
        m_cost += kLiteralCost;
    }

    void addMatch(Match match)
    {
        const auto length = static_cast<unsigned>(match.length);
        unsigned head = Token::kFirstLengthHead + length - kMinMatch;
        if (head >= Token::kLastHead && !m_plainDeflate) [[unlikely]] {
            head = Token::kLastHead;
            m_longLengths[m_longCount++] = static_cast<std::uint16_t>(length - kMinMatch);
            m_cost += kLongLengthBits;
        }

        // The inverse of distanceRange: the two leading bits of the offset choose the symbol, the rest are extra.
        const auto offset = static_cast<unsigned>(match.distance - 1);
        const auto extraBits = static_cast<unsigned>(std::bit_width(offset | 2)) - 2;
        const unsigned symbol = 2 * extraBits + (offset >> extraBits);

        m_tokens[m_count++] = Token(head, symbol, offset & ((1U << extraBits) - 1));
        ++m_headCounts[head];
        ++m_distanceCounts[symbol];
        m_matchBytes += length;
        m_cost += kMatchCost;
    }

    void clear()
    {
        m_count = m_longCount = m_matchBytes = m_cost = 0;
        m_headCounts.fill(0);
        m_distanceCounts.fill(0);
    }

    bool isPlainDeflate() const { return m_plainDeflate; }
    std::span<const Token> tokens() const { return {m_tokens.data(), m_count}; }
    /// Deflate64: the extra bits of each token with the last head, in order.
    std::span<const std::uint16_t> longLengths() const { return {m_longLengths.data(), m_longCount}; }
    std::span<const std::uint32_t, Token::kHeadCount> headCounts() const { return m_headCounts; }
    std::span<const std::uint32_t, kDistanceSymbols> distanceCounts() const { return m_distanceCounts; }
    /// The input bytes that the matches cover.
    std::size_t matchBytes() const { return m_matchBytes; }

private:
    static constexpr unsigned kGroupSize = 16;
    // In bits.
    static constexpr unsigned kLiteralCost = 1 + 8;
    static constexpr unsigned kMatchCost = 1 + 8 + 16;

    const bool m_plainDeflate;
    // No counter has the type of an array element, so the compiler knows that storing a token leaves them alone.
    std::size_t m_budget = 8 * kMaxBudget;
    std::size_t m_cost = 0;
    std::size_t m_count = 0;
    std::size_t m_longCount = 0;
    std::size_t m_matchBytes = 0;
    std::array<std::uint32_t, Token::kHeadCount> m_headCounts{};
    std::array<std::uint32_t, kDistanceSymbols> m_distanceCounts{};
    std::array<Token, 8 * kMaxBudget / kLiteralCost + kGroupSize> m_tokens;
    std::array<std::uint16_t, 8 * kMaxBudget / (kMatchCost + kLongLengthBits) + kGroupSize> m_longLengths;
};

} // namespace codecs::deflate
