#pragma once

#include "codecs/deflate/HashChains.h"

namespace codecs::deflate {

/// Searches the hash chains of one window for the longest match, the nearest among equals.
///
/// A candidate can only beat the best match if it shares all of that match's three-byte groups. So the search need not
/// stay on the chain of the first group: it follows the group whose chain takes the longest steps, and passes over
/// most candidates unseen. Which chain it follows, within its budget, is part of the output.
class MatchFinder {
public:
    /// `budget` is the number of candidates that one search may look at.
    MatchFinder(const InputWindow& window, const HashChains& chains, int budget)
        : m_bytes(window.bytes.data()), m_steps(chains.steps()), m_end(window.end),
          m_maxDistance(window.shape.maxDistance), m_maxLength(window.shape.maxLength), m_budget(budget)
    {}

    /// The best match at `position`; its length is below `kMinMatch` when there is none.
    [[gnu::always_inline]] Match longest(int position) const
    {
        Search search = begin(position, kMinMatch - 1);
        if (search.limit < int{kMinMatch})
            return search.best;

        while (advance<std::uint16_t>(search, 0)) {
            if (!improve(search))
                continue;
            if (search.best.length == search.limit)
                break;
            const int lastGroup = search.best.length - 2;
            if (previous(position + lastGroup) < previous(search.candidate)) {
                search.candidate = position;
                followInnerGroup(search, lastGroup);
                break;
            }
        }
        return search.best;
    }

    /// The best match at `position` if it is longer than `length` (at least 4); otherwise one that is not.
    [[gnu::always_inline]] Match longerThan(int length, int position) const
    {
        Search search = begin(position, length);
        if (search.limit <= length)
            return search.best;

        int group = rarestGroup(position, length - 2);
        int longestStep = m_steps[position + group];
        while (advance<std::uint32_t>(search, group)) {
            if (!improve(search))
                continue;
            if (search.best.length == search.limit)
                break;
            const int lastGroup = search.best.length - int{kMinMatch};
            if (const int step = m_steps[search.candidate + lastGroup]; step > longestStep) {
                group = lastGroup;
                longestStep = step;
            }
        }
        return search.best;
    }

private:
    struct Search {
        int position;
        int candidate;
        int lowest; ///< The farthest candidate allowed.
        int limit;  ///< The greatest length allowed.
        int budget;
        Match best;
    };

    Search begin(int position, int lengthToBeat) const
    {
        return {.position = position,
                .candidate = position,
                .lowest = std::max(position - m_maxDistance, 0),
                .limit = std::min(m_end - position, m_maxLength),
                .budget = m_budget,
                .best = {lengthToBeat, 0}};
    }

    int previous(int position) const { return position - m_steps[position]; }

    /// Moves along the chain of the group at offset `group` to the next candidate that agrees in the word that ends
    /// one byte past the best match, where most candidates fail. False when the chain or the budget ends first.
    template <class Word>
    [[gnu::always_inline]] bool advance(Search& search, int group) const
    {
        const std::uint16_t* const steps = m_steps + group;
        const std::uint8_t* const tails = m_bytes + search.best.length + 1 - sizeof(Word);
        const Word tail = loadLittle<Word>(tails + search.position);
        do {
            search.candidate -= steps[search.candidate];
            if (search.candidate < search.lowest || --search.budget < 0)
                return false;
        } while (loadLittle<Word>(tails + search.candidate) != tail);
        return true;
    }

    /// Makes the candidate the best match if it is longer.
    [[gnu::always_inline]] bool improve(Search& search) const
    {
        const int length = commonLength(m_bytes + search.candidate, m_bytes + search.position, search.limit);
        if (length <= search.best.length)
            return false;
        search.best = {length, search.position - search.candidate};
        return true;
    }

    [[gnu::always_inline]] void followInnerGroup(Search& search, int group) const
    {
        while (advance<std::uint32_t>(search, group)) {
            if (!improve(search))
                continue;
            if (search.best.length == search.limit)
                return;
            const int lastGroup = search.best.length - int{kMinMatch};
            if (m_steps[search.candidate + lastGroup] > m_steps[search.candidate + group])
                group = lastGroup;
        }
    }

    /// The offset up to `lastGroup` with the longest step, the highest among equals.
    int rarestGroup(int position, int lastGroup) const
    {
        // With the offset in the low bits of the key, one maximum finds both without a branch.
        constexpr int kOffsetBits = 8;
        int best = 0;
        for (int group = 0; group <= lastGroup; ++group)
            best = std::max(best, m_steps[position + group] << kOffsetBits | group);
        return best & ((1 << kOffsetBits) - 1);
    }

    const std::uint8_t* const m_bytes;
    const std::uint16_t* const m_steps;
    const int m_end;
    const int m_maxDistance;
    const int m_maxLength;
    const int m_budget;
};

} // namespace codecs::deflate
