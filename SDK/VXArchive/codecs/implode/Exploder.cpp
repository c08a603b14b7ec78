// Expansion of Implode (ZIP method 6): matches in a dictionary of 4 or 8 KiB, under codes that the data begins with.

#include "codecs/ByteChannel.h"
#include "codecs/Implode.h"
#include "codecs/implode/History.h"
#include "codecs/implode/PrefixCode.h"

namespace codecs::implode {

namespace {

class Exploder {
public:
    Exploder(VXCodecRead read, void* context, std::uint16_t zipFlags)
        : m_input(read, context), m_codedLiterals(zipFlags & kFlagLiteralCode),
          m_lowDistanceBits(zipFlags & kFlagLargeDictionary ? 7 : 6), m_minLength(m_codedLiterals ? 3 : 2)
    {}

    int run(VXCodecWrite write, void* context)
    {
        if ((m_codedLiterals && !readCode(m_literals)) || !readCode(m_lengths) || !readCode(m_distances))
            return CMP_BAD_DATA;
        // There is no end code: the data ends with the last item that is complete.
        for (BitChannel bits(m_input); decodeItem(bits);) {
            if (m_history.isFull())
                m_history.deliverTo(write, context);
        }
        m_history.deliverTo(write, context);
        return CMP_NO_ERROR;
    }

private:
    static constexpr std::uint16_t kFlagLargeDictionary = 0x2;
    static constexpr std::uint16_t kFlagLiteralCode = 0x4;
    static constexpr std::size_t kMatchSymbols = 64;
    static constexpr unsigned kMaxItemBits = 1 + 7 + 2 * kMaxHuffmanLength + 8;

    /// A count less one, then that many runs of equal code lengths: in the high half of a byte the size of the run and
    /// in the low half the length, each less one.
    template <std::size_t SymbolCount>
    bool readCode(PrefixCode<SymbolCount>& code)
    {
        const int lastRun = m_input.get();
        if (lastRun == InputChannel::kEnd || lastRun >= int{SymbolCount})
            return false;
        std::array<std::uint8_t, SymbolCount> lengths;
        auto next = lengths.begin();
        for (int index = 0; index <= lastRun; ++index) {
            const int run = m_input.get();
            if (run == InputChannel::kEnd)
                return false;
            if (next == lengths.end())
                continue;
            const int size = (run >> 4) + 1;
            if (size > lengths.end() - next)
                return false;
            next = std::fill_n(next, size, (run & 0xF) + 1);
        }
        return next == lengths.end() && code.build(lengths);
    }

    bool decodeItem(BitChannel& bits)
    {
        bits.fetch(kMaxItemBits);
        ItemReader item(bits);
        const bool isLiteral = item.take(1);
        if (isLiteral) {
            const unsigned byte = m_codedLiterals ? m_literals.decode(item) : item.take(8);
            if (!item.commit(bits))
                return false;
            m_history.put(static_cast<std::uint8_t>(byte));
            return true;
        }

        unsigned distance = item.take(m_lowDistanceBits) + 1;
        distance += m_distances.decode(item) << m_lowDistanceBits;
        unsigned length = m_lengths.decode(item);
        if (length == kMatchSymbols - 1)
            length += item.take(8);
        if (!item.commit(bits))
            return false;
        m_history.copy(distance, length + m_minLength);
        return true;
    }

    InputChannel m_input;
    const bool m_codedLiterals;
    const unsigned m_lowDistanceBits;
    const unsigned m_minLength;
    PrefixCode<256> m_literals;
    PrefixCode<kMatchSymbols> m_lengths;
    PrefixCode<kMatchSymbols> m_distances;
    History m_history;
};

} // namespace

} // namespace codecs::implode

std::uint32_t vxGetExplBufferSize()
{
    return sizeof(codecs::implode::Exploder);
}

int vxexpl(VXCodecRead read, VXCodecWrite write, void* work, void* context, std::uint16_t zipFlags)
{
    return codecs::startState<codecs::implode::Exploder>(work, read, context, zipFlags).run(write, context);
}
