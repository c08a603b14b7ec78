/*
 * Finds matches greedily through a table of hash buckets that each remember two positions. Parsing
 * looks up the four bytes at the current position, puts that position into the bucket and takes
 * the longer match of the two candidates, or else a literal. Positions inside a match are not
 * entered. When the window slides, the stored positions must move by the same amount.
 */
#include "codecs/deflate/FastMatcher.h"

namespace codecs::deflate {
namespace {

constexpr Offset kShortestMatch = sizeof(std::uint32_t);
constexpr Offset kHistoryKept = 14336;

std::uint32_t hashOf(std::uint32_t fourBytes)
{
    const std::uint32_t firstTwo = fourBytes & 0xFFFF;
    const std::uint32_t third = fourBytes >> 16 & 0xFF;
    const std::uint32_t fourth = fourBytes >> 24;
    return firstTwo + (third >> 1) + (fourth << 7);
}

} // namespace

InputWindow::Shape FastMatcher::windowShape(bool plainDeflate)
{
    // Positions that are parsed lie below the slide threshold, so none is more than `reach` bytes
    // from the window's start and no distance needs a check. With a reach of 65534 they also stay
    // below 0xFFFF, the mark of an empty slot.
    const Offset reach = plainDeflate ? Offset{kMaxDistance} : InputWindow::kReach64;
    return {.capacity = reach + Offset{kMaxMatch},
            .slideThreshold = reach + 1,
            .slideAmount = reach - kHistoryKept,
            .maxDistance = reach,
            .maxLength = plainDeflate ? Offset{kMaxMatch} : InputWindow::kReach64};
}

FastMatcher::FastMatcher()
{
    m_buckets.fill({kEmpty, kEmpty});
}

void FastMatcher::parse(InputWindow& window, TokenBuffer& tokens)
{
    const std::uint8_t* const bytes = window.bytes.data();
    const Offset passEnd = window.passEnd();
    Offset position = window.position;

    while (position < passEnd && !tokens.isFull()) {
        const auto start = loadLittle<std::uint32_t>(bytes + position);
        Bucket& bucket = m_buckets[hashOf(start) % kBucketCount];
        const Bucket candidates = bucket;
        bucket = {static_cast<std::uint16_t>(position), candidates.newer};

        // Near the end the four-byte comparison can match padding, but the limit then keeps the
        // length at 3 or less, and `best` stands.
        const Offset limit = std::min(window.end - position, window.shape.maxLength);
        Match best{kShortestMatch - 1, 0};
        const auto tryCandidate = [&](Offset candidate) {
            if (candidate == kEmpty || loadLittle<std::uint32_t>(bytes + candidate) != start)
                return;
            const Offset length = commonLength(bytes + candidate, bytes + position, limit);
            if (length > best.length)
                best = {length, position - candidate};
        };
        tryCandidate(candidates.newer);
        tryCandidate(candidates.older);

        if (best.length >= kShortestMatch) {
            tokens.addMatch(best);
            position += best.length;
        } else {
            tokens.addLiteral(bytes[position++]);
        }
    }
    window.position = position;
}

void FastMatcher::slide(const InputWindow& window)
{
    const auto amount = static_cast<std::uint16_t>(window.shape.slideAmount);
    const auto moved = [amount](std::uint16_t position) {
        return position == kEmpty || position < amount ? kEmpty : static_cast<std::uint16_t>(position - amount);
    };
    for (Bucket& bucket : m_buckets)
        bucket = {moved(bucket.newer), moved(bucket.older)};
}

} // namespace codecs::deflate
