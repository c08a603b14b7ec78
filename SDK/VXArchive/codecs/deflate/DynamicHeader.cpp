/*
 * Packs the code lengths of a dynamic block's two alphabets into its header. The constructor does
 * the planning: it joins both lists, cuts the result into runs, and derives from the runs' symbol
 * counts the small code that sends them. After that nothing changes, so the size can be asked for
 * with or without writing.
 */
#include "codecs/deflate/DynamicHeader.h"

#include "codecs/Huffman.h"

namespace codecs::deflate {
namespace {

constexpr unsigned kMaxRepeats = 6;
/// The shortest run of equal lengths that is sent with repeats.
constexpr unsigned kMinRepeatedRun = 4;
/// One less than the format allows. Changing it would change the output.
constexpr unsigned kMaxZeros = 137;

void writeNumber(BitWriter& writer, std::size_t number, Range range)
{
    writer.write(number - range.base, range.extraBits);
}

} // namespace

DynamicHeader::DynamicHeader(std::span<const std::uint8_t> literalLengths,
                             std::span<const std::uint8_t> distanceLengths)
    : m_literalCount(literalLengths.size()), m_distanceCount(distanceLengths.size())
{
    // Runs may cross from one alphabet into the other.
    std::array<std::uint8_t, kLiteralSymbols + kDistanceSymbols> sequence;
    const auto end = std::ranges::copy(distanceLengths, std::ranges::copy(literalLengths, sequence.begin()).out).out;
    // Each round is given the whole rest of a run but may cover less of it; what is left is seen
    // as a new run in the next round.
    for (auto next = sequence.begin(); next != end;) {
        const std::uint8_t length = *next;
        const auto runEnd = std::find_if(next, end, [length](std::uint8_t other) { return other != length; });
        const auto count = static_cast<unsigned>(runEnd - next);
        next += length == 0 ? addZeros(count) : addRepeats(length, count);
    }

    std::array<std::uint32_t, kHeaderSymbols> frequencies{};
    for (const Run run : runs())
        ++frequencies[run.symbol];
    buildCodeLengths(frequencies, kMaxHeaderCodeLength, m_lengths);
    // Unused symbols at the end of the sending order are left out, down to the four that the count
    // cannot go below.
    while (m_headerCount > kHeaderCount.base && m_lengths[kHeaderOrder[m_headerCount - 1]] == 0)
        --m_headerCount;
}

unsigned DynamicHeader::addZeros(unsigned count)
{
    // 140 zeros become one run of 137 and one of 3, while the last of 138 is sent alone.
    if (count >= runRange(kManyZeros).base)
        return addRun(kManyZeros, std::min(count, kMaxZeros));
    if (count >= runRange(kFewZeros).base)
        return addRun(kFewZeros, count);
    return addRun(0, 1);
}

unsigned DynamicHeader::addRepeats(std::uint8_t length, unsigned count)
{
    // The length itself goes first, since a repeat needs a predecessor. Of 12 equal lengths, 1 + 6
    // + 5 are covered here; of 9, just 1 + 6, and the last two come back as a run of their own,
    // too short for repeats.
    unsigned covered = addRun(length, 1);
    if (count >= kMinRepeatedRun) {
        do
            covered += addRun(kRepeatPrevious, std::min(count - covered, kMaxRepeats));
        while (count - covered >= kMinRepeatedRun);
    }
    return covered;
}

unsigned DynamicHeader::addRun(std::uint8_t symbol, unsigned count)
{
    m_runs[m_runCount++] = {symbol, static_cast<std::uint8_t>(count - runRange(symbol).base)};
    return count;
}

std::size_t DynamicHeader::bodyBits() const
{
    std::size_t bits = kHeaderLengthBits * m_headerCount;
    for (const Run run : runs())
        bits += m_lengths[run.symbol] + runRange(run.symbol).extraBits;
    return bits;
}

void DynamicHeader::write(BitWriter& writer) const
{
    writeNumber(writer, m_literalCount, kLiteralCount);
    writeNumber(writer, m_distanceCount, kDistanceCount);
    writeNumber(writer, m_headerCount, kHeaderCount);
    for (const std::uint8_t symbol : std::span(kHeaderOrder).first(m_headerCount))
        writer.write(m_lengths[symbol], kHeaderLengthBits);

    std::array<std::uint16_t, kHeaderSymbols> codes;
    assignCanonicalCodes(m_lengths, codes);
    for (const Run run : runs()) {
        writer.write(codes[run.symbol], m_lengths[run.symbol]);
        writer.write(run.extra, runRange(run.symbol).extraBits);
    }
}

} // namespace codecs::deflate
