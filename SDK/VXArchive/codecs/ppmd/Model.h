#pragma once

#include "codecs/ppmd/Ppmd.h"
#include "codecs/ppmd/Records.h"

#include <span>

namespace codecs::ppmd {

/// Binary contexts give probabilities in units of 1 / BIN_SCALE.
inline constexpr unsigned TOT_BITS = 14;
inline constexpr unsigned BIN_SCALE = 1U << TOT_BITS;

/// Quantises frequencies and state counts: 0 to 5 stand for themselves, and every further step is one wider.
inline constexpr auto kQTable = [] {
    constexpr unsigned UP_FREQ = 5;
    std::array<std::uint8_t, kAlphabetSize + 4> table{};
    for (unsigned index = 0, value = 0; index < table.size(); ++value) {
        for (unsigned width = value < UP_FREQ ? 1 : value - UP_FREQ + 1; width > 0 && index < table.size(); --width)
            table[index++] = value;
    }
    return table;
}();

/// The context tree and the adaptive estimators, which encoder and decoder drive in exactly the same way.
///
/// A symbol is tried in `context()`. Each outcome there is reported by one of the `on...` calls. After a miss,
/// `escape` moves to a shorter context, where the symbols already ruled out are masked; after a hit, `advance` lets the
/// tree learn the symbol and moves to the context of the next one. The tuning constants are part of the format.
class Model {
public:
    explicit Model(const Parameters& parameters);

    Context& context() const { return *m_minContext; }
    /// The states of a context that is not binary.
    std::span<State> states(const Context& context) const
    {
        return {m_heap.at<State>(context.stats), context.numStats + 1U};
    }

    // A binary context.
    std::uint16_t& binaryProbability();
    void onBinaryHit(std::uint16_t& probability);
    void onBinaryMiss(std::uint16_t& probability);

    // The first context tried, when it has several states.
    void onFirstStateHit();
    void onLaterStateHit(State& state);
    void onMiss();

    // The contexts after an escape.
    /// False when there is no shorter context left: the end of the data.
    bool escape();
    /// The frequency of a state, or 0 when it is masked; without a branch, because that could not be predicted.
    unsigned unmaskedFreq(const State& state) const { return state.freq & m_unmasked[state.symbol]; }
    unsigned estimateEscape();
    void onMaskedHit(State& state);
    void onMaskedMiss(unsigned scale);

    void advance();

private:
    static constexpr unsigned kFreqStep = 4;
    static constexpr unsigned kMaxBinaryFreq = 196;

    /// The states that are to get the same successor: one for each order.
    struct StateChain {
        std::array<State*, kMaxOrder + 1> states;
        unsigned size = 0;

        [[nodiscard]] bool push(State* state);
    };

    Context* contextAt(Offset offset) const { return m_heap.at<Context>(offset); }
    Context* suffixOf(const Context* context) const { return contextAt(context->suffix); }
    static unsigned decayOf(unsigned probability) { return (probability + 32) >> SeeContext::PERIOD_BITS; }
    void reward(State& state);
    void maskAll();

    // Model.cpp
    void restart();
    void resetEstimators();
    void rescale();
    void dropUnusedStates(Context& context, unsigned& escapeFreq);

    // ModelUpdate.cpp
    void update();
    State* findState(Context& context, unsigned symbol) const;
    State* rewardInSuffix();
    State* rewardOnTheWay(Context& context, unsigned step, bool rewardBinary);
    bool addFoundSymbol(Context& context, const State& found, Offset successor);
    Offset createSuccessors(bool skipFound, State* suffixState, Context* context);
    std::uint8_t inheritedFreq(Context& context, unsigned symbol) const;
    Offset resolveMissingSuccessor(State* suffixState);
    Offset linkFrozen(const StateChain& chain, Offset successor);

    // ModelRestoration.cpp
    void restore(Context* firstUnchanged, Offset successor);
    void undoUpdate(Context* firstUnchanged);
    void refresh(Context& context, unsigned oldUnits, bool halve);
    void keepOnlyFirstState(Context& context);
    Offset cutOff(Context& context, unsigned order);
    Offset cutOffSuccessor(const State& state, unsigned order);
    Offset removeBinaryContexts(Context& context, unsigned order);

    SubAllocator m_heap;
    const unsigned m_maxOrder;
    const Restoration m_restoration;
    bool m_frozen = false;

    Context* m_root = nullptr;
    /// The context in which the current symbol was tried first, and the one that it has come down to.
    Context* m_maxContext = nullptr;
    Context* m_minContext = nullptr;
    State* m_found = nullptr;
    /// How far the order of m_minContext lies below the maximum.
    int m_orderFall = 0;

    /// Counts confident hits upward from m_initialRun; only its sign is used, and it may wrap.
    std::uint32_t m_runLength = 0;
    std::uint32_t m_initialRun = 0;
    unsigned m_previousSuccess = 0;
    /// The escape frequency for a binary context that gains a second state.
    unsigned m_initialEscape = 0;

    // The escaped contexts are walked once for each state in them, so the mask is one AND: kOpen, or 0 while the
    // symbol is masked. Clearing all 256 entries after a masked hit costs less than a compare for every state walked.
    static constexpr std::uint8_t kOpen = 0xFF;
    std::array<std::uint8_t, kAlphabetSize> m_unmasked;
    /// The number of masked symbols less one.
    std::uint8_t m_numMasked = 0;

    std::array<std::array<std::uint16_t, 64>, 25> m_binSumm{};
    std::array<std::array<SeeContext, 32>, 24> m_seeContexts{};
    SeeContext m_dummySee{0, SeeContext::PERIOD_BITS, 0};
    SeeContext* m_see = nullptr;
};

inline std::uint16_t& Model::binaryProbability()
{
    const unsigned suffixStats = suffixOf(m_minContext)->numStats;
    const unsigned suffixColumn = 2 * ((suffixStats > 0) + (suffixStats > 1) + (suffixStats > 10));
    const unsigned runColumn = static_cast<std::int32_t>(m_runLength) < 0 ? 32 : 0;
    return m_binSumm[kQTable[context().oneState().freq - 1]]
                    [suffixColumn + m_previousSuccess + context().flags + runColumn];
}

inline void Model::onBinaryHit(std::uint16_t& probability)
{
    constexpr unsigned INTERVAL = BIN_SCALE >> SeeContext::PERIOD_BITS;
    probability += INTERVAL - decayOf(probability);
    m_found = &context().oneState();
    m_found->freq += m_found->freq < kMaxBinaryFreq;
    m_previousSuccess = 1;
    ++m_runLength;
}

inline void Model::onBinaryMiss(std::uint16_t& probability)
{
    static constexpr std::uint8_t kExpEscape[] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
    probability -= decayOf(probability);
    m_initialEscape = kExpEscape[probability / (BIN_SCALE / std::size(kExpEscape))];
    m_unmasked[context().oneState().symbol] = 0;
    m_numMasked = 0;
    m_previousSuccess = 0;
}

inline void Model::reward(State& state)
{
    m_found = &state;
    state.freq += kFreqStep;
    context().summFreq += kFreqStep;
}

inline void Model::onFirstStateHit()
{
    State& first = states(context()).front();
    m_previousSuccess = 2U * first.freq >= context().summFreq;
    m_runLength += m_previousSuccess;
    reward(first);
    if (first.freq > MAX_FREQ)
        rescale();
}

inline void Model::onLaterStateHit(State& state)
{
    m_previousSuccess = 0;
    reward(state);
    State* before = &state - 1;
    if (state.freq <= before->freq)
        return;
    swapStates(state, *before);
    m_found = before;
    if (m_found->freq > MAX_FREQ)
        rescale();
}

inline void Model::maskAll()
{
    for (const State& state : states(context()))
        m_unmasked[state.symbol] = 0;
    m_numMasked = context().numStats;
}

inline void Model::onMiss()
{
    m_previousSuccess = 0;
    maskAll();
}

inline bool Model::escape()
{
    do {
        ++m_orderFall;
        if (m_minContext->suffix == kNone)
            return false;
        m_minContext = suffixOf(m_minContext);
    } while (m_minContext->numStats <= m_numMasked);
    return true;
}

inline unsigned Model::estimateEscape()
{
    const unsigned numStats = context().numStats;
    if (numStats == kAlphabetSize - 1) {
        m_see = &m_dummySee;
        return 1;
    }
    const bool frequent = context().summFreq > 11 * (numStats + 1);
    const bool narrow = 2 * numStats < unsigned{suffixOf(m_minContext)->numStats} + m_numMasked;
    m_see = &m_seeContexts[kQTable[numStats + 2] - 3][frequent + 2 * narrow + context().flags];
    return m_see->takeMean();
}

inline void Model::onMaskedHit(State& state)
{
    m_see->update();
    reward(state);
    if (state.freq > MAX_FREQ)
        rescale();
    m_runLength = m_initialRun;
    m_unmasked.fill(kOpen);
}

inline void Model::onMaskedMiss(unsigned scale)
{
    m_see->sum += scale;
    maskAll();
}

inline void Model::advance()
{
    if (m_orderFall == 0 && m_heap.isUnit(m_found->successor))
        m_maxContext = contextAt(m_found->successor);
    else
        update();
    m_minContext = m_maxContext;
}

} // namespace codecs::ppmd
