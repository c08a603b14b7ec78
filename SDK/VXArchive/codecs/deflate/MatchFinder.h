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
    MatchFinder(const InputWindow& window, const HashChains& chains, Offset budget)
        : m_bytes(window.bytes.data()), m_steps(chains.steps()), m_end(window.end),
          m_maxDistance(window.shape.maxDistance), m_maxLength(window.shape.maxLength), m_budget(budget)
    {}

    /// The best match at `position`; its length is below `kMinMatch` when there is none.
    [[gnu::always_inline]] Match longest(Offset position) const
    {
        Search search = begin(position, kMinMatch - 1);
        if (search.limit < Offset{kMinMatch})
            return search.best;

        for (bool found = advanceToFirst(search); found; found = advance(search, 0)) {
            if (!improve(search))
                continue;
            if (search.best.length == search.limit)
                break;
            const Offset lastGroup = search.best.length - 2;
            if (previous(position + lastGroup) < previous(search.candidate)) {
                search.candidate = position;
                followInnerGroup(search, lastGroup);
                break;
            }
        }
        return search.best;
    }

    /// The best match at `position` if it is longer than `length` (at least 4); otherwise one that is not.
    [[gnu::always_inline]] Match longerThan(Offset length, Offset position) const
    {
        Search search = begin(position, length);
        if (search.limit <= length)
            return search.best;

        Offset group = rarestGroup(position, length - 2);
        Offset longestStep = m_steps[position + group];
        while (advance(search, group)) {
            if (!improve(search))
                continue;
            if (search.best.length == search.limit)
                break;
            const Offset lastGroup = search.best.length - Offset{kMinMatch};
            if (const Offset step = m_steps[search.candidate + lastGroup]; step > longestStep) {
                group = lastGroup;
                longestStep = step;
            }
        }
        return search.best;
    }

private:
    struct Search {
        Offset position;
        Offset candidate;
        Offset lowest; ///< The farthest candidate allowed.
        Offset limit;  ///< The greatest length allowed.
        Offset budget;
        Match best;
    };

    Search begin(Offset position, Offset lengthToBeat) const
    {
        return {.position = position,
                .candidate = position,
                .lowest = std::max<Offset>(position - m_maxDistance, 0),
                .limit = std::min(m_end - position, m_maxLength),
                .budget = m_budget,
                .best = {lengthToBeat, 0}};
    }

    Offset previous(Offset position) const { return position - m_steps[position]; }

    std::uint32_t wordAt(Offset position) const { return loadLittle<std::uint32_t>(m_bytes + position); }

    /// Moves along the chain of the group at offset `group` to the next candidate that `isPromising`. False when the
    /// chain or the budget ends first.
    template <class Filter>
    [[gnu::always_inline]] bool walk(Search& search, Offset group, Filter isPromising) const
    {
        // Walking the group's own positions leaves one load and one subtraction between a candidate and the next.
        const Offset lowest = search.lowest + group;
        Offset link = search.candidate + group;
        do {
            link -= m_steps[link];
            if (link < lowest || --search.budget < 0)
                return false;
        } while (!isPromising(link - group));
        search.candidate = link - group;
        return true;
    }

    /// Passes over the candidates that merely hash alike.
    [[gnu::always_inline]] bool advanceToFirst(Search& search) const
    {
        constexpr std::uint32_t kFirstGroup = 0xFFFFFF;
        const std::uint32_t start = wordAt(search.position);
        return walk(search, 0, [&](Offset candidate) { return ((wordAt(candidate) ^ start) & kFirstGroup) == 0; });
    }

    /// Passes over the candidates that differ in the first word, or in the one that ends a byte past the best match.
    /// The two are tested in one branch, because mispredicted branches are most of what a search costs.
    [[gnu::always_inline]] bool advance(Search& search, Offset group) const
    {
        const Offset tailOffset = search.best.length + 1 - Offset{sizeof(std::uint32_t)};
        const std::uint32_t tail = wordAt(search.position + tailOffset);
        const std::uint32_t start = wordAt(search.position);
        return walk(search, group, [&](Offset candidate) {
            return ((wordAt(candidate + tailOffset) ^ tail) | (wordAt(candidate) ^ start)) == 0;
        });
    }

    /// Makes the candidate the best match if it is longer.
    [[gnu::always_inline]] bool improve(Search& search) const
    {
        const Offset length = commonLength(m_bytes + search.candidate, m_bytes + search.position, search.limit);
        if (length <= search.best.length)
            return false;
        search.best = {length, search.position - search.candidate};
        return true;
    }

    [[gnu::always_inline]] void followInnerGroup(Search& search, Offset group) const
    {
        while (advance(search, group)) {
            if (!improve(search))
                continue;
            if (search.best.length == search.limit)
                return;
            const Offset lastGroup = search.best.length - Offset{kMinMatch};
            if (m_steps[search.candidate + lastGroup] > m_steps[search.candidate + group])
                group = lastGroup;
        }
    }

    /// The offset up to `lastGroup` (below 256) with the longest step, the highest among equals.
    Offset rarestGroup(Offset position, Offset lastGroup) const
    {
        // With the offset in the low bits of the key, one maximum finds both without a branch.
        constexpr Offset kOffsetBits = 8;
        Offset best = 0;
        for (Offset group = 0; group <= lastGroup; ++group)
            best = std::max(best, m_steps[position + group] << kOffsetBits | group);
        return best & ((1 << kOffsetBits) - 1);
    }

    const std::uint8_t* const m_bytes;
    const std::uint16_t* const m_steps;
    const Offset m_end;
    const Offset m_maxDistance;
    const Offset m_maxLength;
    const Offset m_budget;
};

} // namespace codecs::deflate
