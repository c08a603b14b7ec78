/*
 * Compresses input block by block against a window that holds the dictionary in front of the
 * current block. add merely collects bytes until a block is full; then encodeUpTo indexes the
 * window and writes literals and matches, and the window slides down by a block with m_position.
 * finish encodes the remainder and appends the end code, so it is the last call. Both return a
 * view of m_output, which has to be used up before the next call writes there.
 */
#include "codecs/implode/BxlEncoder.h"

#include "codecs/BitReader.h"
#include "codecs/Huffman.h"

#include <bit>
#include <cstring>
#include <numeric>
#include <utility>

namespace codecs::implode {

using namespace bxl;

namespace {

constexpr unsigned kMaxShortMatchDistance = kDistanceSymbols << kShortMatchBits;
/// A match this long is taken without a look at the next position.
constexpr unsigned kGoodLength = 8;
/// Up to this distance a match is so cheap that one more byte at the next position does not pay for a literal.
constexpr unsigned kCheapDistance = 129;

// Flips each code within its own length: the 4-bit code 0110 becomes 1001. Without lowBits, the
// ones that the inversion sets above the code would spill into whatever is packed after it.
template <std::size_t SymbolCount>
std::array<std::uint16_t, SymbolCount> invertedCodes(const std::array<std::uint8_t, SymbolCount>& bits)
{
    std::array<std::uint16_t, SymbolCount> codes;
    assignCanonicalCodes(bits, codes);
    for (std::size_t symbol = 0; symbol < SymbolCount; ++symbol)
        codes[symbol] = lowBits(~codes[symbol], bits[symbol]);
    return codes;
}

} // namespace

// Puts the two header bytes into the writer, in the order in which BxlDecoder::readHeader takes
// them. They leave with the first output that add or finish returns.
BxlEncoder::BxlEncoder(LiteralMode literalMode, unsigned dictionaryBits)
    : m_dictionaryBits(dictionaryBits), m_dictionarySize(kDistanceSymbols << dictionaryBits), m_position(blockStart())
{
    buildCodes(literalMode);
    m_writer.setOutput(m_output.data());
    m_writer.write(literalMode, 8);
    m_writer.write(dictionaryBits, 8);
}

void BxlEncoder::buildCodes(LiteralMode literalMode)
{
    // Packs the item's flag below its code, so that one write emits both. The plain literal 65
    // becomes 130 in 9 bits.
    const auto flagged = [](unsigned flag, unsigned value, unsigned bits) {
        return Code{static_cast<std::uint16_t>(value << 1 | flag), static_cast<std::uint8_t>(bits + 1)};
    };

    const auto literals = invertedCodes(kLiteralCodeBits);
    for (unsigned byte = 0; byte < literals.size(); ++byte) {
        m_literalCodes[byte] =
            literalMode == kCodedLiterals ? flagged(0, literals[byte], kLiteralCodeBits[byte]) : flagged(0, byte, 8);
    }

    const auto lengths = invertedCodes(kLengthCodeBits);
    for (unsigned symbol = 0; symbol < kLengthSymbols; ++symbol) {
        const unsigned codeBits = kLengthCodeBits[symbol];
        // Gives every length a finished entry, with the extra bits above the symbol's code. A
        // symbol with a 4-bit code and 2 extra bits fills four entries of 7 bits, flag included.
        for (unsigned extra = 0; extra < 1U << kLengthExtraBits[symbol]; ++extra) {
            m_lengthCodes[kLengthBases[symbol] + extra] =
                flagged(1, lengths[symbol] | extra << codeBits, codeBits + kLengthExtraBits[symbol]);
        }
    }

    const auto distances = invertedCodes(kDistanceCodeBits);
    for (unsigned symbol = 0; symbol < kDistanceSymbols; ++symbol)
        m_distanceCodes[symbol] = {distances[symbol], kDistanceCodeBits[symbol]};
}

std::span<const std::uint8_t> BxlEncoder::add(std::span<const std::uint8_t>& input)
{
    const auto count = static_cast<unsigned>(std::min<std::size_t>(input.size(), kBlockSize - m_loaded));
    std::copy_n(input.begin(), count, &m_window[blockStart() + m_loaded]);
    input = input.subspan(count);
    m_loaded += count;
    if (m_loaded < kBlockSize)
        return {};

    encodeUpTo(m_dictionarySize + kBlockSize, false);
    std::memmove(m_window.data(), &m_window[kBlockSize], blockStart());
    // The last match may have run past the end by up to kMaxMatch - 1 bytes. Subtracting, rather
    // than resetting, carries that overshoot into the next block.
    m_position -= kBlockSize;
    m_loaded = 0;
    // Stops at 2, the last index of `histories` in indexUpTo.
    m_blocksDone = std::min(m_blocksDone + 1, 2U);
    return takeOutput();
}

std::span<const std::uint8_t> BxlEncoder::finish()
{
    encodeUpTo(blockStart() + m_loaded, true);
    write(m_lengthCodes[kEndLength]);
    m_writer.alignToByte();
    return takeOutput();
}

void BxlEncoder::encodeUpTo(unsigned end, bool endOfData)
{
    indexUpTo(end);
    Match deferred;
    while (m_position < end) {
        // A deferred match was searched for at what is now the current position, since just one
        // literal has been written in between.
        Match match = deferred.length > 0 ? std::exchange(deferred, {}) : findMatch(m_position);
        // Matches are cut only where the data ends; in a full block they may pass `end`. A cut can
        // leave less than kMinLength, which the next test turns into a literal.
        const bool clipped = endOfData && m_position + match.length > end;
        if (clipped)
            match.length = end - m_position;
        if (match.length < kMinLength || (match.length == kMinLength && match.distance > kMaxShortMatchDistance)) {
            writeLiteral();
            continue;
        }

        // With m_position + 1 below `end`, a deferred match is certain to be used in this call; it
        // is a local and would otherwise be lost.
        if (!clipped && match.length < kGoodLength && m_position + 1 < end) {
            const Match next = findMatch(m_position + 1);
            // The comparison adds 1 for a cheap distance: a 5-byte match at distance 100 yields
            // only to 7 bytes or more, one at distance 500 already to 6.
            if (next.length > match.length + (match.distance <= kCheapDistance)) {
                deferred = next;
                writeLiteral();
                continue;
            }
        }
        writeMatch(match);
    }
}

/// A counting sort for each block is cheaper than keeping chains, and lets a search run through adjacent memory.
void BxlEncoder::indexUpTo(unsigned end)
{
    // Behind the first block there is nothing, and behind the second less than the largest dictionary.
    const unsigned histories[] = {0, std::min(m_dictionarySize, kBlockSize - kMaxMatch), m_dictionarySize};
    const unsigned first = m_position - histories[m_blocksDone];

    m_groupStarts.fill(0);
    for (unsigned position = first; position <= end; ++position)
        ++m_groupStarts[groupAt(position)];
    // Each entry now holds the end of its group. Filling backwards lowers it to the start and
    // leaves the positions in a group ascending: counts 2, 0, 3 sum to 2, 2, 5 and end as 0, 2, 2.
    std::partial_sum(m_groupStarts.begin(), m_groupStarts.end(), m_groupStarts.begin());
    for (unsigned position = end + 1; position-- > first;)
        m_positions[--m_groupStarts[groupAt(position)]] = static_cast<std::uint16_t>(position);
}

/// The longest match and the nearest of that length; but the farthest of those that reach kMaxMatch.
BxlEncoder::Match BxlEncoder::findMatch(unsigned position)
{
    // The group holds `position` itself, which ends both walks.
    std::uint16_t& groupStart = m_groupStarts[groupAt(position)];
    // Drops entries for good through the reference. That works because searches only move forward,
    // so what is out of reach now stays so. The greatest distance left is m_dictionarySize - 1.
    while (m_positions[groupStart] + m_dictionarySize <= position)
        ++groupStart;

    Match best{.length = kMinLength - 1};
    // Runs from far to near, which is why an equal length replaces the best below. The bound
    // leaves out the position just before, so the smallest distance is 2.
    for (const std::uint16_t* entry = &m_positions[groupStart]; *entry + 1U < position; ++entry) {
        const unsigned last = best.length - 1;
        // A candidate that differs in the last byte of the best length cannot equal it, so the
        // full comparison is skipped.
        if (m_window[*entry + last] != m_window[position + last] || m_window[*entry] != m_window[position])
            continue;
        const unsigned length = matchLength(*entry, position);
        if (length >= best.length)
            best = {length, position - *entry};
        if (length == kMaxMatch)
            break;
    }
    return best.length >= kMinLength ? best : Match();
}

unsigned BxlEncoder::matchLength(unsigned candidate, unsigned position) const
{
    for (unsigned length = 0; length < kMaxMatch; length += sizeof(std::uint64_t)) {
        const auto difference = loadLittle<std::uint64_t>(&m_window[candidate + length]) ^
                                loadLittle<std::uint64_t>(&m_window[position + length]);
        // The lowest set bit lies in the first differing byte: a difference of 0x50000 has 16
        // trailing zeros, so 2 more bytes match. The cap is needed because the last word may reach
        // beyond kMaxMatch.
        if (difference != 0)
            return std::min(length + std::countr_zero(difference) / 8, kMaxMatch);
    }
    return kMaxMatch;
}

void BxlEncoder::writeLiteral()
{
    write(m_literalCodes[m_window[m_position++]]);
}

void BxlEncoder::writeMatch(Match match)
{
    // The shortest matches have fewer distance bits, which is why encodeUpTo rejects them beyond
    // kMaxShortMatchDistance. With 6 low bits, distance 300 is stored as 299: symbol 4 and low
    // bits 43.
    const unsigned lowBitCount = match.length == kMinLength ? kShortMatchBits : m_dictionaryBits;
    write(m_lengthCodes[match.length]);
    write(m_distanceCodes[(match.distance - 1) >> lowBitCount]);
    m_writer.write(lowBits(match.distance - 1, lowBitCount), lowBitCount);
    m_position += match.length;
}

std::span<const std::uint8_t> BxlEncoder::takeOutput()
{
    // The writer keeps the bits of an unfinished byte, and stores nothing until it is given more.
    const std::span<const std::uint8_t> output(m_output.data(), m_writer.position());
    m_writer.setOutput(m_output.data());
    return output;
}

} // namespace codecs::implode
