/*
 * Expands symbols of a fixed width on demand. vxzoscmpsc_init builds an Expander in the caller's
 * work area, and each vxzoscmpsc_read resumes it where the last one stopped. The Expander delivers
 * what is left of the current string, then fetches and expands the next symbol, so a string may be
 * split over several reads.
 */
#include "codecs/Cmpsc.h"

#include "codecs/ByteChannel.h"
#include "codecs/StreamCodec.h"

namespace {

constexpr unsigned kByteSymbols = 256;

/// A dictionary entry holds either the start of a string, or a later piece and the index of the piece before it.
class Entry {
public:
    explicit Entry(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // An entry without a predecessor has a length byte and room for seven bytes of text, so a
    // first byte of 8 or more cannot be a plain length.
    bool isPreceded() const { return m_bytes[0] >= VX_CMPSC_ENTRY_SIZE; }
    // The first byte shares its bits: 0x65 followed by 0x02 means three bytes of text and
    // predecessor 0x502, which is 1282.
    unsigned predecessor() const { return (m_bytes[0] & kPredecessorMask) << 8 | m_bytes[1]; }

    /// Where this piece lies in the string.
    unsigned offset() const { return isPreceded() ? m_bytes.back() : 0; }
    unsigned length() const { return isPreceded() ? m_bytes[0] >> kLengthShift : m_bytes[0]; }
    unsigned end() const { return offset() + length(); }

    // The first bound keeps the text inside the entry, the second keeps the copy inside the
    // expansion buffer: offset 255 with length 5 just fits, with length 6 it does not. Check this
    // before calling text().
    bool isValid() const { return textStart() + length() <= m_bytes.size() && end() <= VX_CMPSC_MAX_EXPANSION; }
    std::span<const std::uint8_t> text() const { return m_bytes.subspan(textStart(), length()); }

private:
    static constexpr unsigned kLengthShift = 5;
    static constexpr unsigned kPredecessorMask = (1U << kLengthShift) - 1;

    unsigned textStart() const { return isPreceded() ? 2 : 1; }

    std::span<const std::uint8_t> m_bytes;
};

class Expander {
public:
    Expander(VXCodecRead read, void* context, unsigned symbolBits, std::span<const std::uint8_t> dictionary)
        : m_input(read, context), m_symbolBits(symbolBits), m_dictionary(dictionary)
    {}

    int fill(vx_stream& target)
    {
        while (true) {
            m_pending = m_pending.subspan(codecs::deliverOutput(target, m_pending));
            // Returning on a full buffer also protects m_expansion, which m_pending points into:
            // the next symbol would overwrite bytes not yet delivered.
            if (target.out_left == 0 || m_ended)
                return CMP_NO_ERROR;
            const int length = fetchSymbol() ? CMPSC_ExpandSymbol(takeSymbol(), m_dictionary, m_expansion) : 0;
            if (length < 0)
                return length;
            // A length of zero ends the stream for good, and later reads produce nothing without
            // an error.
            m_ended = length == 0;
            m_pending = std::span(m_expansion).first(length);
        }
    }

private:
    bool fetchSymbol()
    {
        // With 9-bit symbols, the first takes two bytes and leaves 7 bits, so the second needs
        // only one more. Bits at the end that do not fill a symbol are dropped.
        for (; m_bitCount < m_symbolBits; m_bitCount += 8) {
            const int byte = m_input.get();
            if (byte == codecs::InputChannel::kEnd)
                return false;
            m_bits = m_bits << 8 | byte;
        }
        return true;
    }

    unsigned takeSymbol()
    {
        m_bitCount -= m_symbolBits;
        // Used bits stay above the unread ones in m_bits, so the mask is needed to remove them.
        return codecs::lowBits(m_bits >> m_bitCount, m_symbolBits);
    }

    codecs::InputChannel m_input;
    const unsigned m_symbolBits;
    const std::span<const std::uint8_t> m_dictionary;
    std::uint32_t m_bits = 0;
    unsigned m_bitCount = 0;
    bool m_ended = false;
    std::span<const std::uint8_t> m_pending;
    std::array<std::uint8_t, VX_CMPSC_MAX_EXPANSION> m_expansion;
};

} // namespace

int CMPSC_ExpandSymbol(unsigned symbol, std::span<const std::uint8_t> dictionary,
                       std::span<std::uint8_t, VX_CMPSC_MAX_EXPANSION> expansion)
{
    // Only the symbol from the stream is taken literally. A predecessor below 256 is still looked
    // up in the dictionary.
    if (symbol < kByteSymbols) {
        expansion[0] = static_cast<std::uint8_t>(symbol);
        return 1;
    }

    unsigned length = 0;
    // A chain with more pieces than a string can have bytes is a cycle.
    for (unsigned step = 0; step < VX_CMPSC_MAX_EXPANSION && symbol < dictionary.size() / VX_CMPSC_ENTRY_SIZE; ++step) {
        const Entry entry(dictionary.subspan(symbol * VX_CMPSC_ENTRY_SIZE, VX_CMPSC_ENTRY_SIZE));
        if (!entry.isValid())
            break;
        if (step == 0) {
            // The chain runs from the last piece to the first, so the first entry visited gives
            // the length of the whole string: offset 7 and length 3 make 10 bytes.
            length = entry.end();
            // The pieces need not cover the string, and a gap must not show older data.
            std::fill_n(expansion.begin(), length, 0);
        }
        std::ranges::copy(entry.text(), expansion.begin() + entry.offset());
        if (!entry.isPreceded())
            return static_cast<int>(length);
        symbol = entry.predecessor();
    }
    return CMP_INVALID_CODE;
}

std::uint32_t vxGetZOSCMPSCBufferSize()
{
    return sizeof(Expander);
}

void vxzoscmpsc_init(VXCodecRead read, void* work, void* context, unsigned symbolBits,
                     std::span<const std::uint8_t> dictionary)
{
    codecs::startState<Expander>(work, read, context, symbolBits, dictionary);
}

int vxzoscmpsc_read(void* work, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* produced)
{
    vx_stream target{.out_ptr = buffer, .out_left = size};
    // The count is set on failure too, so the bytes before a bad symbol are not lost.
    const int result = codecs::stateIn<Expander>(work).fill(target);
    *produced = size - target.out_left;
    return result;
}
