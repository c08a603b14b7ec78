// How the context tree grows after a symbol.
//
// A context normally knows every symbol that the longer contexts above it know. Pruning a full heap can break that
// rule, so a symbol that is not where it should be counts as a failed allocation: the model restores itself.

#include "codecs/ppmd/Model.h"

#include <utility>

namespace codecs::ppmd {

namespace {

/// Symbols coded in longer contexts raise their frequency in shorter ones only up to these limits.
constexpr unsigned kInheritedLimit = MAX_FREQ - 9;
constexpr unsigned kInheritedBinaryLimit = 32;
constexpr unsigned kChainedBinaryLimit = 24;

void raiseFreq(Context& context, State& state, unsigned step)
{
    if (state.freq < kInheritedLimit) {
        state.freq += step;
        context.summFreq += step;
    }
}

} // namespace

bool Model::StateChain::push(State* state)
{
    if (size == states.size())
        return false;
    states[size++] = state;
    return true;
}

void Model::update()
{
    const State found = *m_found;
    State* suffixState = found.freq < MAX_FREQ / 4 && m_minContext != m_root ? rewardInSuffix() : nullptr;

    if (m_orderFall == 0 && found.successor != kNone) {
        const Offset created = m_found->successor = createSuccessors(true, suffixState, m_minContext);
        if (created == kNone)
            return restore(m_maxContext, found.successor);
        m_maxContext = contextAt(created);
        return;
    }

    if (!m_heap.appendText(found.symbol))
        return restore(m_maxContext, found.successor);
    Offset newSuccessor = m_heap.textEnd();

    Offset next = found.successor;
    if (next == kNone)
        next = resolveMissingSuccessor(suffixState);
    else if (!m_heap.isUnit(next))
        next = createSuccessors(false, suffixState, m_minContext);
    if (!m_heap.isUnit(next))
        return restore(m_maxContext, kNone);

    if (--m_orderFall == 0) {
        newSuccessor = next;
        m_heap.setTextEnd(m_heap.textEnd() - (m_maxContext != m_minContext));
    } else if (m_frozen) {
        newSuccessor = next;
        m_heap.setTextEnd(0);
        m_orderFall = 0;
    }

    for (Context* context = m_maxContext; context != m_minContext; context = suffixOf(context)) {
        if (!addFoundSymbol(*context, found, newSuccessor))
            return restore(context, next);
    }
    m_maxContext = contextAt(next);
}

inline State* Model::findState(Context& context, unsigned symbol) const
{
    for (State& state : states(context)) {
        if (state.symbol == symbol)
            return &state;
    }
    return nullptr;
}

/// Credits the found symbol to the next shorter context too, and returns its state there.
inline State* Model::rewardInSuffix()
{
    Context& suffix = *suffixOf(m_minContext);
    if (suffix.isBinary())
        return rewardOnTheWay(suffix, 0, suffix.oneState().freq < kInheritedBinaryLimit);

    State* state = findState(suffix, m_found->symbol);
    if (!state)
        return nullptr;
    if (state != states(suffix).data() && state[0].freq >= state[-1].freq) {
        swapStates(state[0], state[-1]);
        --state;
    }
    raiseFreq(suffix, *state, 2);
    return state;
}

/// The same for a context further down, whose states keep their order.
inline State* Model::rewardOnTheWay(Context& context, unsigned step, bool rewardBinary)
{
    if (context.isBinary()) {
        context.oneState().freq += rewardBinary;
        return &context.oneState();
    }
    State* state = findState(context, m_found->symbol);
    if (state)
        raiseFreq(context, *state, step);
    return state;
}

/// Adds the symbol to a context that escaped, with a frequency that follows its share where it was found.
inline bool Model::addFoundSymbol(Context& context, const State& found, Offset successor)
{
    const unsigned foundStats = m_minContext->numStats;
    const unsigned oldStats = context.numStats;
    if (context.isBinary()) {
        const Offset block = m_heap.allocUnits(1);
        if (block == kNone)
            return false;
        State& first = *m_heap.at<State>(block) = context.oneState();
        first.freq = first.freq < MAX_FREQ / 4 - 1 ? 2 * first.freq : MAX_FREQ - 4;
        context.stats = block;
        context.summFreq = first.freq + m_initialEscape + (foundStats > 2);
    } else {
        const bool blockIsFull = oldStats % 2 == 1;
        if (blockIsFull) {
            const Offset block = m_heap.expandUnits(context.stats, context.units());
            if (block == kNone)
                return false;
            context.stats = block;
        }
        context.summFreq += 3 * oldStats + 1 < foundStats;
    }

    const unsigned share = 2 * found.freq * (context.summFreq + 6U);
    const unsigned rest = m_minContext->summFreq - foundStats - found.freq + context.summFreq;
    std::uint8_t freq;
    if (share < 6 * rest) {
        freq = 1 + (share > rest) + (share >= 4 * rest);
        context.summFreq += 4;
    } else {
        freq = 4 + (share > 9 * rest) + (share > 12 * rest) + (share > 15 * rest);
        context.summFreq += freq;
    }

    ++context.numStats;
    context.flags |= flagIfHigh(found.symbol);
    states(context).back() = {found.symbol, freq, successor};
    return true;
}

/// The found state, which belongs to `context`, points into the text: its string has now come twice. Gives it, and the
/// states below that point to the same place, a binary context each. Returns the longest of them, or kNone.
Offset Model::createSuccessors(bool skipFound, State* suffixState, Context* context)
{
    const Offset text = m_found->successor;
    StateChain chain;
    if (!skipFound)
        chain.states[chain.size++] = m_found;

    for (State* state = suffixState; context != m_root; state = nullptr) {
        context = suffixOf(context);
        if (!state) {
            const bool rewardBinary =
                context->isBinary() && suffixOf(context)->isBinary() && context->oneState().freq < kChainedBinaryLimit;
            state = rewardOnTheWay(*context, 1, rewardBinary);
        }
        if (state && state->successor != text) {
            if (!m_heap.isUnit(state->successor))
                return kNone;
            context = contextAt(state->successor);
            break;
        }
        if (!state || !chain.push(state))
            return kNone;
    }

    Offset longest = m_heap.offsetOf(context);
    if (chain.size == 0)
        return longest;

    const std::uint8_t symbol = *m_heap.at<std::uint8_t>(text);
    const State predicted = {symbol, inheritedFreq(*context, symbol), text + 1};
    if (predicted.freq == 0)
        return kNone;
    while (chain.size > 0) {
        const Offset created = m_heap.allocContext();
        if (created == kNone)
            return kNone;
        Context& successor = *contextAt(created);
        successor.flags = flagIfHigh(m_found->symbol, kAfterHighSymbol);
        successor.becomeBinary(predicted);
        successor.suffix = longest;
        chain.states[--chain.size]->successor = longest = created;
    }
    return longest;
}

/// The frequency that `symbol` starts with in a new binary context above `context`; 0 when it is unknown there.
std::uint8_t Model::inheritedFreq(Context& context, unsigned symbol) const
{
    if (context.isBinary())
        return context.oneState().freq;
    const State* state = findState(context, symbol);
    if (!state)
        return 0;
    const unsigned share = state->freq - 1;
    const unsigned rest = context.summFreq - context.numStats - share;
    return 1 + (2 * share <= rest ? 5 * share > rest : (share + 2 * rest - 3) / rest);
}

/// The found state has no successor yet. Points it, and the states below that have none either, to the end of the
/// text, and returns the successor of the first one that has, or kNone.
Offset Model::resolveMissingSuccessor(State* suffixState)
{
    const Offset text = m_heap.textEnd();
    Context* context = m_minContext;
    StateChain chain;
    State* state = m_found;
    do {
        if (!chain.push(state))
            return kNone;
        state->successor = text;
        ++m_orderFall;
        if (context == m_root)
            return m_frozen ? linkFrozen(chain, m_heap.offsetOf(m_root)) : m_heap.offsetOf(m_root);

        context = suffixOf(context);
        state = std::exchange(suffixState, nullptr);
        if (!state)
            state = rewardOnTheWay(*context, 2, context->oneState().freq < kInheritedBinaryLimit);
        if (!state)
            return kNone;
    } while (state->successor == kNone);

    if (m_frozen)
        return linkFrozen(chain, state->successor);
    if (state->successor <= text) {
        State* found = std::exchange(m_found, state);
        state->successor = createSuccessors(false, nullptr, context);
        m_found = found;
    }
    if (m_orderFall == 1 && m_minContext == m_maxContext) {
        m_found->successor = state->successor;
        m_heap.setTextEnd(text - 1);
    }
    return state->successor;
}

/// A frozen model makes no contexts, so the chained states go on with one that exists.
Offset Model::linkFrozen(const StateChain& chain, Offset successor)
{
    for (State* state : std::span(chain.states).first(chain.size))
        state->successor = successor;
    m_heap.setTextEnd(1);
    m_orderFall = 1;
    return successor;
}

} // namespace codecs::ppmd
