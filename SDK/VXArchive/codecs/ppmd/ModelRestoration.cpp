// What the model does when its heap is full.

#include "codecs/ppmd/Model.h"

namespace codecs::ppmd {

namespace {

/// Cutting off spares childless binary contexts up to this order.
constexpr unsigned O_BOUND = 9;
/// What the flags of a context read as once it is on a free list.
constexpr std::uint8_t kFlagsOfFreeUnit = 0xFF;

} // namespace

/// `firstUnchanged` is the longest context that the interrupted update did not add the symbol to.
void Model::restore(Context* firstUnchanged, Offset successor)
{
    if (m_restoration == Restoration::Restart || (m_frozen && !m_heap.isUnit(successor)))
        return restart();

    m_heap.setTextEnd(0);
    undoUpdate(firstUnchanged);
    if (m_frozen) {
        m_maxContext = contextAt(successor);
        m_heap.postponeMerge();
        return;
    }

    if (m_restoration == Restoration::Freeze) {
        removeBinaryContexts(*m_root, 0);
        m_frozen = true;
    } else if (m_heap.usedMemory() < m_heap.size() / 2) {
        return restart();
    } else {
        do {
            cutOff(*m_root, 0);
            m_heap.reclaimTextArea();
        } while (m_heap.usedMemory() > 3 * (m_heap.size() / 4));
    }
    m_heap.mergeSoon();
    m_maxContext = m_root;
    m_orderFall = static_cast<int>(m_maxOrder);
}

void Model::undoUpdate(Context* firstUnchanged)
{
    Context* context = m_maxContext;
    for (; context != firstUnchanged; context = suffixOf(context)) {
        const unsigned oldUnits = context->units();
        if (--context->numStats > 0) {
            refresh(*context, oldUnits, false);
            continue;
        }
        const Offset block = context->stats;
        keepOnlyFirstState(*context);
        m_heap.specialFreeUnit(block);
    }

    // These escaped and cannot learn the symbol, so they must come to expect more escapes.
    for (; context != m_minContext; context = suffixOf(context)) {
        if (context->isBinary())
            context->oneState().freq -= context->oneState().freq / 2;
        else if ((context->summFreq += kFreqStep) > 128 + 4 * context->numStats)
            refresh(*context, context->units(), true);
    }
}

/// Fits the block, the flags and the total of a context to the states that it has left.
void Model::refresh(Context& context, unsigned oldUnits, bool halve)
{
    context.stats = m_heap.shrinkUnits(context.stats, oldUnits, context.units());
    context.flags &= kAfterHighSymbol | (halve ? kRescaled : 0);

    unsigned escapeFreq = context.summFreq;
    context.summFreq = 0;
    for (State& state : states(context)) {
        escapeFreq -= state.freq;
        state.freq = (state.freq + halve) >> halve;
        context.summFreq += state.freq;
        context.flags |= flagIfHigh(state.symbol);
    }
    context.summFreq += (escapeFreq + halve) >> halve;
}

/// Makes a context binary; freeing its block is left to the caller.
void Model::keepOnlyFirstState(Context& context)
{
    State only = states(context).front();
    only.freq = (only.freq + 11) / 8;
    context.becomeBinary(only);
}

/// Removes the states that lead to no context from the tree above `context`. Returns the context, or kNone when
/// nothing is left of it.
Offset Model::cutOff(Context& context, unsigned order)
{
    const Offset self = m_heap.offsetOf(&context);
    if (context.isBinary()) {
        State& state = context.oneState();
        if (m_heap.isUnit(state.successor)) {
            state.successor = cutOffSuccessor(state, order);
            if (state.successor != kNone || order <= O_BOUND)
                return self;
        }
        m_heap.specialFreeUnit(self);
        return kNone;
    }

    const unsigned oldUnits = context.units();
    const Offset block = context.stats = m_heap.moveUnitsUp(context.stats, oldUnits);
    const std::span<State> all = states(context);
    std::size_t kept = all.size();
    for (std::size_t index = all.size(); index-- > 0;) {
        if (m_heap.isUnit(all[index].successor)) {
            all[index].successor = cutOffSuccessor(all[index], order);
        } else {
            all[index].successor = kNone;
            swapStates(all[index], all[--kept]);
        }
    }
    if (kept == all.size() || order == 0)
        return self;

    if (kept > 1) {
        context.numStats = static_cast<std::uint8_t>(kept - 1);
        refresh(context, oldUnits, context.summFreq > 16 * context.numStats);
        return self;
    }
    if (kept == 1)
        keepOnlyFirstState(context);
    m_heap.freeUnits(block, oldUnits);
    if (kept == 1)
        return self;
    m_heap.specialFreeUnit(self);
    return kNone;
}

Offset Model::cutOffSuccessor(const State& state, unsigned order)
{
    return order < m_maxOrder ? cutOff(*contextAt(state.successor), order + 1) : kNone;
}

/// Removes the links into the text, and the binary leaves that predict no better than their suffix. Returns the
/// context, or kNone when it was such a leaf.
Offset Model::removeBinaryContexts(Context& context, unsigned order)
{
    const Offset self = m_heap.offsetOf(&context);
    const std::span<State> all = context.isBinary() ? std::span(&context.oneState(), 1) : states(context);
    for (std::size_t index = all.size(); index-- > 0;) {
        const Offset successor = all[index].successor;
        const bool descend = m_heap.isUnit(successor) && order < m_maxOrder;
        all[index].successor = descend ? removeBinaryContexts(*contextAt(successor), order + 1) : kNone;
    }

    if (!context.isBinary() || all.front().successor != kNone)
        return self;
    const Context* suffix = suffixOf(&context);
    if (!suffix->isBinary() && suffix->flags != kFlagsOfFreeUnit)
        return self;
    m_heap.freeUnits(self, 1);
    return kNone;
}

} // namespace codecs::ppmd
