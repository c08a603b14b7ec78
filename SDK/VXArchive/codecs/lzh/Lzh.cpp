#include "codecs/Lzh.h"

#include "codecs/lzh/Window.h"

#include <algorithm>
#include <array>
#include <optional>

namespace codecs {
namespace {

using namespace lzh;

constexpr unsigned kLiterals = 256;
constexpr unsigned kCharacterSymbols = kLiterals + kMaxMatch - kMinMatch + 1;
constexpr unsigned kCharacterCountBits = 9;
/// Of the code in which the lengths of the character code are sent.
constexpr unsigned kLengthSymbols = 19;
constexpr unsigned kLengthCountBits = 5;

/// What the first symbols of the length code stand for; the others are the lengths from 1 up.
constexpr struct {
    unsigned shortest;
    unsigned extraBits;
} kZeroRuns[] = {{1, 0}, {3, 4}, {20, 9}};
constexpr unsigned kZeroRunSymbols = std::size(kZeroRuns);

/// A code as a block sends it: the number of lengths and those lengths, or 0 and the only symbol, which takes no bits.
template <unsigned RootBits, unsigned MaxSymbols>
class Code {
public:
    /// `readLengths(lengths, count)` fills in at least the first `count`.
    template <class ReadLengths>
    void read(BitSource& bits, unsigned symbols, unsigned countBits, ReadLengths readLengths)
    {
        const unsigned count = bits.take(countBits);
        m_onlySymbol = count == 0 ? std::optional(bits.take(countBits)) : std::nullopt;
        require(count <= symbols && m_onlySymbol.value_or(0) < symbols);
        if (m_onlySymbol)
            return;

        std::array<std::uint8_t, MaxSymbols> lengths{};
        readLengths(lengths, count);
        require(m_table.build(lengths, kMeanings));
    }

    std::uint32_t decode(BitSource& bits) const { return m_onlySymbol ? *m_onlySymbol : bits.takeSymbol(m_table); }

private:
    static constexpr auto kMeanings = [] {
        std::array<HuffmanEntry, MaxSymbols> meanings{};
        for (unsigned symbol = 0; symbol < MaxSymbols; ++symbol)
            meanings[symbol] = HuffmanEntry(HuffmanEntry::kLiteral, symbol);
        return meanings;
    }();

    std::optional<std::uint32_t> m_onlySymbol;
    HuffmanTable<RootBits, kMaxHuffmanLength, MaxSymbols> m_table;
};

using CharacterCode = Code<12, kCharacterSymbols>;
using ShortCode = Code<8, kLengthSymbols>;

class HuffmanDecoder {
public:
    HuffmanDecoder(const LzhMethod& method, VXCodecRead read, void* context) : m_method(method), m_bits(read, context)
    {}

    void step(Window& window)
    {
        if (m_symbolsLeft == 0) [[unlikely]]
            readBlockHeader();
        --m_symbolsLeft;

        const std::uint32_t symbol = m_characters.decode(m_bits);
        if (symbol < kLiterals)
            window.putLiteral(symbol);
        else
            window.putMatch(symbol - kLiterals + kMinMatch, decodePosition());
    }

private:
    /// The symbol is the position's width in bits, of which the leading one is not sent.
    std::uint32_t decodePosition()
    {
        const std::uint32_t width = m_positions.decode(m_bits);
        return width == 0 ? 0 : (1U << (width - 1)) + m_bits.take(width - 1);
    }

    void readBlockHeader()
    {
        constexpr unsigned kBlockSizeBits = 16;
        constexpr unsigned kSkipCountBits = 2;
        const std::uint32_t blockSize = m_bits.take(kBlockSizeBits);
        m_symbolsLeft = blockSize != 0 ? blockSize : 1U << kBlockSizeBits;

        ShortCode lengthCode;
        lengthCode.read(m_bits, kLengthSymbols, kLengthCountBits, [&](std::span<std::uint8_t> lengths, unsigned count) {
            for (unsigned symbol = 0; symbol < count;) {
                lengths[symbol++] = readPlainLength();
                if (symbol == kZeroRunSymbols)
                    symbol += m_bits.take(kSkipCountBits);
            }
        });
        m_characters.read(
            m_bits, kCharacterSymbols, kCharacterCountBits,
            [&](std::span<std::uint8_t> lengths, unsigned count) { readCodedLengths(lengthCode, lengths, count); });
        m_positions.read(m_bits, m_method.positionSymbols, m_method.positionCountBits,
                         [&](std::span<std::uint8_t> lengths, unsigned count) {
                             std::ranges::generate(lengths.first(count), [&] { return readPlainLength(); });
                         });
    }

    /// Three bits, and when all are set, one more for each further 1.
    std::uint8_t readPlainLength()
    {
        constexpr unsigned kLengthBits = 3;
        unsigned length = m_bits.take(kLengthBits);
        if (length == (1U << kLengthBits) - 1)
            length += m_bits.takeOnes(kMaxHuffmanLength);
        require(length <= kMaxHuffmanLength);
        return static_cast<std::uint8_t>(length);
    }

    void readCodedLengths(const ShortCode& lengthCode, std::span<std::uint8_t> lengths, unsigned count)
    {
        std::size_t next = 0;
        while (next < count) {
            const std::uint32_t symbol = lengthCode.decode(m_bits);
            if (symbol < kZeroRunSymbols)
                next += kZeroRuns[symbol].shortest + m_bits.take(kZeroRuns[symbol].extraBits);
            else
                lengths[next++] = static_cast<std::uint8_t>(symbol - kZeroRunSymbols + 1);
        }
        require(next <= lengths.size());
    }

    const LzhMethod m_method;
    BitSource m_bits;
    std::uint32_t m_symbolsLeft = 0;
    CharacterCode m_characters;
    ShortCode m_positions;
};

/// A number of ARJ's fast method: each leading 1 passes over the values of one width and makes it a bit wider.
std::uint32_t takeGrowingNumber(BitSource& bits, unsigned firstWidth, unsigned lastWidth)
{
    const unsigned width = firstWidth + bits.takeOnes(lastWidth - firstWidth);
    return (1U << width) - (1U << firstWidth) + bits.take(width);
}

constexpr std::uint32_t kLz5RingSize = 4096;
constexpr unsigned kLz5LongestMatch = kMinMatch + 15;
/// Where in the ring the first byte goes.
constexpr std::uint32_t kLz5Start = kLz5RingSize - kLz5LongestMatch;

/// What the ring holds before the first byte, oldest first: writers take runs of one byte, rising and falling bytes,
/// zeros and spaces from it before the data have any. It is the ring as it is read from the start, turned so that
/// the byte before the start comes last.
std::array<std::uint8_t, kLz5RingSize> lz5History()
{
    constexpr unsigned kRunLength = 13;
    constexpr unsigned kZeros = 128;
    std::array<std::uint8_t, kLz5RingSize> ring{};
    std::uint8_t* at = ring.data();
    for (unsigned value = 0; value < kLiterals; ++value)
        at = std::fill_n(at, kRunLength, static_cast<std::uint8_t>(value));
    for (unsigned value = 0; value < kLiterals; ++value)
        *at++ = static_cast<std::uint8_t>(value);
    for (unsigned value = kLiterals; value-- > 0;)
        *at++ = static_cast<std::uint8_t>(value);
    at = std::fill_n(at, kZeros, std::uint8_t{0});
    std::fill(at, ring.data() + kLz5Start, std::uint8_t{' '});
    std::rotate(ring.begin(), ring.begin() + kLz5Start, ring.end());
    return ring;
}

} // namespace

bool expandLzh(const LzhMethod& method, std::uint64_t size, VXCodecRead read, VXCodecWrite write, void* context)
{
    HuffmanDecoder decoder(method, read, context);
    Window window(method.windowSize, write, context);
    return window.fill(size, [&] { decoder.step(window); });
}

bool expandArjFast(std::uint64_t size, VXCodecRead read, VXCodecWrite write, void* context)
{
    constexpr unsigned kLiteralBits = 8;
    constexpr unsigned kWidestLength = 7;
    constexpr unsigned kNarrowestPosition = 9;
    constexpr unsigned kWidestPosition = 13;

    BitSource bits(read, context);
    Window window(kArj.windowSize, write, context);
    return window.fill(size, [&] {
        if (const std::uint32_t length = takeGrowingNumber(bits, 0, kWidestLength); length == 0)
            window.putLiteral(bits.take(kLiteralBits));
        else
            window.putMatch(length - 1 + kMinMatch, takeGrowingNumber(bits, kNarrowestPosition, kWidestPosition));
    });
}

bool expandLz5(std::uint64_t size, VXCodecRead read, VXCodecWrite write, void* context)
{
    constexpr unsigned kByteBits = 8;
    constexpr std::uint32_t kFlagsLeft = 1U << kByteBits; ///< Stands above the flags that are left.
    constexpr std::uint32_t kLowLengthBits = 0x0F;
    static const std::array<std::uint8_t, kLz5RingSize> history = lz5History();

    BitSource bits(read, context);
    Window window(kLz5RingSize, write, context);
    window.preset(history);
    // Matches name the place in the ring where they begin, which is a distance back from where the next byte goes.
    std::uint32_t next = kLz5Start;
    std::uint32_t flags = 0;
    return window.fill(size, [&] {
        if (flags <= 1)
            flags = bits.take(kByteBits) | kFlagsLeft;
        const bool isLiteral = (flags & 1) != 0;
        flags >>= 1;
        if (isLiteral) {
            window.putLiteral(bits.take(kByteBits));
            ++next;
            return;
        }
        const std::uint32_t low = bits.take(kByteBits);
        const std::uint32_t high = bits.take(kByteBits);
        const std::uint32_t start = low | (high & ~kLowLengthBits) << (kByteBits / 2);
        const unsigned length = (high & kLowLengthBits) + kMinMatch;
        window.putMatch(length, (next - 1 - start) % kLz5RingSize);
        next += length;
    });
}

} // namespace codecs
