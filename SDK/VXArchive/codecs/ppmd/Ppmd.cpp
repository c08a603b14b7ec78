/*
 * Codes a stream symbol by symbol with an adaptive model and a range coder. Each round tries the
 * symbol in the model's current context; an escape moves to a shorter context until some state
 * matches, and `advance` then prepares the next round. Encoder and decoder make the same model
 * calls in the same order, because the decoder can only rebuild the probabilities by repeating
 * every update. Within a step the range is narrowed first and the model told afterwards, since its
 * update changes the numbers just used.
 */
#include "codecs/ppmd/Ppmd.h"

#include "codecs/ppmd/Model.h"
#include "codecs/ppmd/RangeCoder.h"

namespace codecs::ppmd {

namespace {

// Each step below codes one symbol or one escape in the model's current context. It returns the symbol, or:
constexpr int kEscape = -1;
// Both codes are negative, so they cannot collide with a symbol, which is a byte.
constexpr int kFailed = -2;

int encodeBinSymbol(Model& model, RangeEncoder& coder, int symbol)
{
    // A reference into the model's table, which the `on...` calls adjust in place. With a
    // probability of 12000 the hit takes 0 to 11999 and the escape the remaining 4384 of 16384.
    std::uint16_t& probability = model.binaryProbability();
    coder.divideByPowerOfTwo(TOT_BITS);
    if (model.context().oneState().symbol == symbol) {
        coder.narrow(0, probability);
        model.onBinaryHit(probability);
        return symbol;
    }
    coder.narrow(probability, BIN_SCALE - probability);
    model.onBinaryMiss(probability);
    return kEscape;
}

int decodeBinSymbol(Model& model, RangeDecoder& coder)
{
    std::uint16_t& probability = model.binaryProbability();
    coder.divideByPowerOfTwo(TOT_BITS);
    if (coder.isBelow(probability)) {
        coder.narrow(0, probability);
        model.onBinaryHit(probability);
        return model.context().oneState().symbol;
    }
    coder.narrow(probability, BIN_SCALE - probability);
    model.onBinaryMiss(probability);
    return kEscape;
}

/// The first context, with nothing masked. `isHit(state, frequencies up to and with it)` picks the state.
template <class IsHit>
int codeSymbol1(Model& model, RangeCoder& coder, IsHit isHit)
{
    const std::span<State> states = model.states(model.context());
    unsigned total = 0;
    for (State& state : states) {
        const unsigned start = total;
        total += state.freq;
        if (!isHit(state, total))
            continue;
        // Copied before the model is told, because the reward may swap or rescale the states and
        // leave another symbol in this place.
        const int symbol = state.symbol;
        coder.narrow(start, state.freq);
        if (&state == states.data())
            model.onFirstStateHit();
        else
            model.onLaterStateHit(state);
        return symbol;
    }
    // The escape gets what the states leave of summFreq. Frequencies 5, 3 and 2 with a summFreq of
    // 12 leave it 10 and 11; with nothing left it could not be coded.
    if (model.context().summFreq <= total)
        return kFailed;
    coder.narrow(total, model.context().summFreq - total);
    model.onMiss();
    return kEscape;
}

int encodeSymbol1(Model& model, RangeEncoder& coder, int symbol)
{
    if (!coder.divide(model.context().summFreq))
        return kFailed;
    return codeSymbol1(model, coder, [symbol](const State& state, unsigned) { return state.symbol == symbol; });
}

int decodeSymbol1(Model& model, RangeDecoder& coder)
{
    if (!coder.divide(model.context().summFreq))
        return kFailed;
    return codeSymbol1(model, coder, [&coder](const State&, unsigned total) { return coder.isBelow(total); });
}

/// Ends the step in a context after an escape; `hit` is null for another escape, which starts at `start`.
int codeSymbol2(Model& model, RangeCoder& coder, State* hit, unsigned start, unsigned scale)
{
    if (!hit) {
        coder.narrow(start, scale - start);
        model.onMaskedMiss(scale);
        return kEscape;
    }
    const int symbol = hit->symbol;
    coder.narrow(start, hit->freq);
    model.onMaskedHit(*hit);
    return symbol;
}

int encodeSymbol2(Model& model, RangeEncoder& coder, int symbol)
{
    State* hit = nullptr;
    unsigned start = 0;
    unsigned total = 0;
    for (State& state : model.states(model.context())) {
        // A hit here is never masked: a longer context holding the symbol would have coded it.
        if (state.symbol == symbol) {
            hit = &state;
            start = total;
        }
        total += model.unmaskedFreq(state);
    }
    // Also selects the estimator that `onMaskedHit` and `onMaskedMiss` adjust, so it must run
    // before them, once per step.
    const unsigned scale = total + model.estimateEscape();
    return coder.divide(scale) ? codeSymbol2(model, coder, hit, hit ? start : total, scale) : kFailed;
}

int decodeSymbol2(Model& model, RangeDecoder& coder)
{
    const std::span<State> states = model.states(model.context());
    unsigned total = 0;
    for (const State& state : states)
        total += model.unmaskedFreq(state);
    const unsigned scale = total + model.estimateEscape();
    if (!coder.divide(scale))
        return kFailed;

    const unsigned part = coder.part();
    if (part >= total)
        return codeSymbol2(model, coder, nullptr, total, scale);
    State* hit = states.data();
    unsigned end = model.unmaskedFreq(*hit);
    // Masked states add 0 and are passed over. With frequencies 5, 7 (masked) and 3, part 6 gives
    // ends 5, 5, 8: the third state, starting at 5. As part is below total, the walk stops within
    // the states.
    while (end <= part)
        end += model.unmaskedFreq(*++hit);
    return codeSymbol2(model, coder, hit, end - hit->freq, scale);
}

} // namespace

// The end of the input matches no state, so it escapes from every context. That is the end mark.
bool EncodeFile(const Parameters& parameters, InputChannel& plain, OutputChannel& encoded)
{
    Model model(parameters);
    RangeEncoder coder(encoded);
    for (;;) {
        const int symbol = plain.get();
        int result =
            model.context().isBinary() ? encodeBinSymbol(model, coder, symbol) : encodeSymbol1(model, coder, symbol);
        // `escape` skips contexts that have no more states than are masked, binary ones included,
        // so the masked step needs no binary variant.
        for (; result == kEscape; result = encodeSymbol2(model, coder, symbol)) {
            coder.normalize();
            if (!model.escape()) {
                coder.finish();
                // Running out of contexts is success only at the end of the input; a byte that no
                // context holds is a failure.
                return symbol == InputChannel::kEnd;
            }
        }
        if (result == kFailed)
            return false;
        model.advance();
        coder.normalize();
    }
}

bool DecodeFile(const Parameters& parameters, InputChannel& encoded, OutputChannel& plain)
{
    Model model(parameters);
    RangeDecoder coder(encoded);
    while (!coder.isStarved()) {
        int result = model.context().isBinary() ? decodeBinSymbol(model, coder) : decodeSymbol1(model, coder);
        for (; result == kEscape; result = decodeSymbol2(model, coder)) {
            coder.normalize();
            if (coder.isStarved() || !model.escape())
                return true;
        }
        if (result == kFailed)
            return false;
        plain.put(static_cast<std::uint8_t>(result));
        model.advance();
        coder.normalize();
    }
    return true;
}

} // namespace codecs::ppmd
