#pragma once

#include "codecs/deflate/HashChains.h"
#include "codecs/deflate/TokenBuffer.h"

#include <optional>

namespace codecs::deflate {

/// The matcher of levels 2 to 9: it gives a match up for a literal when the next position has a better one. Its
/// thresholds depend on whether the first window looks like text, and on how well the data compresses.
class LazyMatcher {
public:
    static constexpr unsigned kFirstLevel = 2;
    static constexpr unsigned kLastLevel = 9;

    static InputWindow::Shape windowShape(unsigned level, bool plainDeflate);

    explicit LazyMatcher(unsigned level) : m_level(level) {}

    /// Turns input into tokens until the pass ends or `tokens` is full.
    void parse(InputWindow& window, TokenBuffer& tokens);

    /// Follows the window, which is about to slide.
    void slide(const InputWindow& window) { m_chains.slide(window); }

    /// Takes the stream's sizes so far: the better the data compresses, the less a far three-byte match is worth.
    void adapt(std::uint32_t bytesIn, std::uint32_t bytesOut);

private:
    struct Tuning {
        bool isText;
        Offset lazyLimit;          ///< A match this long is taken without looking further.
        Offset searchBudget;       ///< Candidates per search.
        Offset farMargin;          ///< How much farther a match may be for one more byte.
        Offset shortMatchDistance; ///< The farthest that a three-byte match may be.
    };

    void tune(const InputWindow& window, TokenBuffer& tokens);

    const unsigned m_level;
    std::optional<Tuning> m_tuning;
    std::optional<Match> m_foundAhead; ///< The match at the current position, if the last step searched for it.
    HashChains m_chains;
};

} // namespace codecs::deflate
