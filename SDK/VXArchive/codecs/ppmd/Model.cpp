#include "codecs/ppmd/Model.h"

#include <cstring>

namespace codecs::ppmd {

Model::Model(const Parameters& parameters)
    : m_heap(parameters.heapSize), m_maxOrder(parameters.order), m_restoration(parameters.restoration)
{
    m_unmasked.fill(kOpen);
    restart();
}

void Model::restart()
{
    constexpr unsigned kLongestInitialRun = 12;
    m_heap.reset();
    m_frozen = false;
    m_orderFall = static_cast<int>(m_maxOrder);
    m_runLength = m_initialRun = -std::min(m_maxOrder, kLongestInitialRun) - 1;
    m_previousSuccess = 0;

    m_root = m_maxContext = m_minContext = contextAt(m_heap.allocContext());
    *m_root = {.numStats = kAlphabetSize - 1,
               .flags = 0,
               .summFreq = kAlphabetSize + 1,
               .stats = m_heap.allocUnits(kMaxUnits),
               .suffix = kNone};
    std::uint8_t symbol = 0;
    for (State& state : states(*m_root))
        state = {symbol++, 1, kNone};

    resetEstimators();
}

void Model::resetEstimators()
{
    static constexpr std::uint16_t kInitBinEsc[] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
    for (unsigned row = 0, end = 0; row < m_binSumm.size(); ++row) {
        while (kQTable[end] == row)
            ++end;
        for (unsigned column = 0; column < m_binSumm[row].size(); ++column)
            m_binSumm[row][column] = BIN_SCALE - kInitBinEsc[column % std::size(kInitBinEsc)] / (end + 1);
    }

    constexpr std::uint8_t kInitialShift = SeeContext::PERIOD_BITS - 4;
    for (unsigned row = 0, end = 0; row < m_seeContexts.size(); ++row) {
        while (kQTable[end + 3] == row + 3)
            ++end;
        const auto sum = static_cast<std::uint16_t>((2 * end + 5) << kInitialShift);
        m_seeContexts[row].fill({.sum = sum, .shift = kInitialShift, .count = 7});
    }
}

/// Halves the frequencies of the current context and sorts its states by them, the found one in front.
void Model::rescale()
{
    Context& context = *m_minContext;
    const std::span<State> all = states(context);
    const State found = *m_found;
    std::memmove(all.data() + 1, all.data(), (m_found - all.data()) * sizeof(State));
    all.front() = found;
    reward(all.front());

    // An insertion sort that keeps equal frequencies in their order. The state that moves stays in registers while
    // the ones before it shift up, which costs far less than swapping it down one place at a time.
    const unsigned roundUp = m_orderFall != 0 || m_frozen;
    unsigned escapeFreq = context.summFreq;
    context.summFreq = 0;
    for (State& state : all) {
        escapeFreq -= state.freq;
        State moving = state;
        moving.freq = (moving.freq + roundUp) / 2;
        context.summFreq += moving.freq;
        State* hole = &state;
        for (; hole != all.data() && moving.freq > hole[-1].freq; --hole)
            hole[0] = hole[-1];
        *hole = moving;
    }

    if (all.back().freq == 0)
        dropUnusedStates(context, escapeFreq);
    if (context.isBinary()) {
        m_found = &context.oneState();
        return;
    }
    context.summFreq += escapeFreq - escapeFreq / 2;
    context.flags |= kRescaled;
    m_found = states(context).data();
}

/// Removes the states at the end whose frequency has fallen to 0, in favour of the escape.
void Model::dropUnusedStates(Context& context, unsigned& escapeFreq)
{
    const unsigned oldUnits = context.units();
    for (; states(context).back().freq == 0; --context.numStats)
        ++escapeFreq;

    if (context.isBinary()) {
        State only = states(context).front();
        only.freq = std::min((2 * only.freq + escapeFreq - 1) / escapeFreq, MAX_FREQ / 3);
        m_heap.freeUnits(context.stats, oldUnits);
        context.becomeBinary(only);
        return;
    }
    context.stats = m_heap.shrinkUnits(context.stats, oldUnits, context.units());
    context.flags &= ~kHasHighSymbol;
    for (const State& state : states(context))
        context.flags |= flagIfHigh(state.symbol);
}

} // namespace codecs::ppmd
