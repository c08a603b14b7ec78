#pragma once

#include "codecs/ppmd/SubAllocator.h"

#include <algorithm>

// What the model keeps in its heap. A unit serves as any of these in turn, hence may_alias.

namespace codecs::ppmd {

/// A frequency above this makes its context halve them all.
inline constexpr unsigned MAX_FREQ = 124;
inline constexpr unsigned kAlphabetSize = 256;

// The flags of a context. They are added to table indexes as they are.
inline constexpr std::uint8_t kRescaled = 0x04;
inline constexpr std::uint8_t kHasHighSymbol = 0x08;
inline constexpr std::uint8_t kAfterHighSymbol = 0x10;

/// Letters and everything above them predict differently from digits, punctuation and control characters.
constexpr std::uint8_t flagIfHigh(unsigned symbol, std::uint8_t flag = kHasHighSymbol)
{
    constexpr unsigned kFirstHighSymbol = 0x40;
    return symbol >= kFirstHighSymbol ? flag : 0;
}

/// A symbol seen in a context.
struct [[gnu::packed, gnu::may_alias]] State
{
    std::uint8_t symbol;
    std::uint8_t freq;
    /// The context of the next order; until that is worth making, the text after the symbol; or kNone.
    Offset successor;
};

inline void swapStates(State& a, State& b)
{
    const State kept = a;
    a = b;
    b = kept;
}

struct [[gnu::may_alias]] Context {
    /// The number of states less one.
    std::uint8_t numStats;
    std::uint8_t flags;
    /// The frequencies of the states and of the escape.
    std::uint16_t summFreq;
    Offset stats;
    /// The context one order lower; kNone for the root.
    Offset suffix;

    bool isBinary() const { return numStats == 0; }
    /// The size of the block at `stats`.
    unsigned units() const { return (numStats + 2) / 2; }
    /// A binary context keeps its only state in the place of `summFreq` and `stats`.
    State& oneState() { return *reinterpret_cast<State*>(&summFreq); }

    void becomeBinary(State only)
    {
        numStats = 0;
        flags = (flags & kAfterHighSymbol) + flagIfHigh(only.symbol);
        oneState() = only;
    }
};

static_assert(sizeof(State) * 2 == UNIT_SIZE && sizeof(Context) == UNIT_SIZE);

/// Secondary escape estimation: the running mean of the escape frequencies in contexts that look alike.
struct SeeContext {
    static constexpr unsigned PERIOD_BITS = 7;

    std::uint16_t sum;
    std::uint8_t shift;
    /// Updates left before the mean is taken over twice as many.
    std::uint8_t count;

    unsigned takeMean()
    {
        const unsigned mean = sum >> shift;
        sum -= mean;
        return std::max(mean, 1U);
    }

    void update()
    {
        if (shift < PERIOD_BITS && --count == 0) {
            sum *= 2;
            count = 3 << shift++;
        }
    }
};

} // namespace codecs::ppmd
