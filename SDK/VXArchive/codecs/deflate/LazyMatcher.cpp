/*
 * Parses with one step of look-ahead: a match is held back while the next position is searched,
 * and gives way to a literal if the match found there is better. The first pass judges from the
 * window whether the data is text and picks its limits by that and the level. Later the caller
 * reports the sizes so far, which moves the distance limit for three-byte matches.
 */
#include "codecs/deflate/LazyMatcher.h"

#include "codecs/DataType.h"
#include "codecs/deflate/MatchFinder.h"

namespace codecs::deflate {
namespace {

struct Level {
    // A match at least this long is taken without a search at the next position.
    Offset lazyLimitText;
    Offset lazyLimitBinary;
    Offset searchBudget;
    Offset history64; ///< What a slide keeps of a Deflate64 window.
};

constexpr Level kLevels[] = {
    {5, 4, 6, 32768},       // 2
    {8, 6, 10, 32768},      // 3
    {10, 8, 25, 49152},     // 4
    {15, 13, 40, 65536},    // 5
    {30, 25, 75, 65536},    // 6
    {60, 50, 100, 65536},   // 7
    {125, 100, 512, 65536}, // 8
    {160, 150, 1500, 65536} // 9
};
static_assert(std::size(kLevels) == LazyMatcher::kLastLevel - LazyMatcher::kFirstLevel + 1);

// A slide right at the threshold leaves the position at 32769, so a distance of 32768 stays within
// the window.
constexpr Offset kPlainHistory = kMaxDistance + 2;

struct DataKind {
    unsigned tokenBudget;
    Offset farMargin;
    Offset firstShortMatchDistance;
    Offset widestShortMatchDistance; ///< For data that does not compress;
    unsigned halvings;               ///< it is halved this many times
    unsigned perSaving;              ///< for this much saved, in thousandths.
};

constexpr DataKind kText{TokenBuffer::kMaxBudget, 2048, 256, 4096, 7, 1000};
constexpr DataKind kBinary{20480, 512, 16384, 32768, 1, 400};

/// The space saved, in thousandths.
unsigned savingOf(std::uint32_t bytesIn, std::uint32_t bytesOut)
{
    constexpr std::uint32_t kWhole = 1000;
    if (bytesIn == 0 || bytesIn < bytesOut)
        return 0;
    // Both sizes are halved together, which nearly keeps their ratio, until a thousandfold
    // `bytesOut` fits into 32 bits.
    for (; bytesOut > UINT32_MAX / kWhole; bytesOut /= 2)
        bytesIn /= 2;
    return kWhole - kWhole * bytesOut / bytesIn;
}

} // namespace

InputWindow::Shape LazyMatcher::windowShape(unsigned level, bool plainDeflate)
{
    constexpr Offset kLookAhead = kMaxMatch;
    const Offset history = plainDeflate ? kPlainHistory : kLevels[level - kFirstLevel].history64;
    return {.capacity = InputWindow::kMaxCapacity,
            .slideThreshold = InputWindow::kMaxCapacity - kLookAhead - 1,
            .slideAmount = InputWindow::kMaxCapacity - kLookAhead - history,
            .maxDistance = plainDeflate ? Offset{kMaxDistance} : InputWindow::kReach64,
            .maxLength = plainDeflate ? Offset{kMaxMatch} : InputWindow::kReach64};
}

void LazyMatcher::tune(const InputWindow& window, TokenBuffer& tokens)
{
    const bool isText = vxget_data_type(window.bytes.data(), static_cast<std::size_t>(window.end)) == VX_DATA_TEXT;
    const Level& level = kLevels[m_level - kFirstLevel];
    const DataKind& kind = isText ? kText : kBinary;
    m_tuning = {.isText = isText,
                .lazyLimit = isText ? level.lazyLimitText : level.lazyLimitBinary,
                .searchBudget = level.searchBudget,
                .farMargin = kind.farMargin,
                .shortMatchDistance = kind.firstShortMatchDistance};
    tokens.setBudget(kind.tokenBudget);
}

void LazyMatcher::adapt(std::uint32_t bytesIn, std::uint32_t bytesOut)
{
    const DataKind& kind = m_tuning->isText ? kText : kBinary;
    // Better compression narrows the distance: for text that saves 600 thousandths, 7 * 600 / 1000
    // gives 4 halvings, and 4096 becomes 256. The first parse sets `m_tuning`, so it must come
    // before.
    m_tuning->shortMatchDistance =
        kind.widestShortMatchDistance >> (kind.halvings * savingOf(bytesIn, bytesOut) / kind.perSaving);
}

void LazyMatcher::parse(InputWindow& window, TokenBuffer& tokens)
{
    if (!m_tuning)
        tune(window, tokens);
    m_chains.index(window);

    constexpr Offset kShortest = kMinMatch;
    const Tuning tuning = *m_tuning;
    const MatchFinder finder(window, m_chains, tuning.searchBudget);
    // Two bytes more win at any distance, one byte more only if it is not too far. For text, a
    // match of 5 at distance 100 loses to one of 6 at 2147 but not at 2148.
    const auto isBetter = [&tuning](Match next, Match match) {
        return next.length > match.length + 1 ||
               (next.length == match.length + 1 && next.distance < match.distance + tuning.farMargin);
    };

    const std::uint8_t* const bytes = window.bytes.data();
    const Offset passEnd = window.passEnd();
    Offset position = window.position;
    // This has a length and a distance but no position, so it still holds after a slide between
    // two calls.
    std::optional<Match> foundAhead = m_foundAhead;

    while (position < passEnd && !tokens.isFull()) {
        const Match match = foundAhead ? *foundAhead : finder.longest(position);
        foundAhead.reset();
        if (match.length <= kShortest) {
            const Match next = finder.longest(position + 1);
            // Without a match, or with one of 3 bytes that is too far back, a literal follows
            // whatever `next` is. Keeping `next` saves searching that position again.
            if (match.length < kShortest || match.distance > tuning.shortMatchDistance || isBetter(next, match))
                foundAhead = next;
        } else if (match.length < tuning.lazyLimit) {
            const Match next = finder.longerThan(match.length, position + 1);
            if (isBetter(next, match))
                foundAhead = next;
        }

        if (foundAhead) {
            tokens.addLiteral(bytes[position++]);
        } else {
            tokens.addMatch(match);
            position += match.length;
        }
    }

    window.position = position;
    m_foundAhead = foundAhead;
}

} // namespace codecs::deflate
