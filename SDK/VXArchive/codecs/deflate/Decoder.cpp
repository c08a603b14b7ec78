/*
 * Decodes Deflate and Deflate64 as a state machine that can stop wherever input or room runs out
 * and go on in the next call. Each stage returns an empty Stop to continue or a status to leave
 * decode. Stages check that enough bits are held before taking them and keep partial progress in
 * members, so a repeated stage loses nothing. Symbols go through a fast loop while input and room
 * are ample; readSymbol and readDistance handle the edges and report the errors.
 */
#include "codecs/deflate/Decoder.h"

#include <utility>

namespace codecs::deflate {
namespace {

using Entry = HuffmanEntry;

constexpr Entry numberEntry(Range range)
{
    return Entry(Entry::kNumber, range.base, range.extraBits);
}

/// The control entries are the end of a block, with the value 0, and Deflate64's long lengths.
constexpr auto literalMeanings(bool plainDeflate)
{
    std::array<Entry, kLiteralSymbols> meanings{};
    // Symbols that are not set below stay invalid, so readSymbol rejects them even though they can
    // have a code.
    meanings.fill(Entry(Entry::kInvalid));
    for (unsigned symbol = 0; symbol < kEndOfBlock; ++symbol)
        meanings[symbol] = Entry(Entry::kLiteral, symbol);
    meanings[kEndOfBlock] = Entry(Entry::kControl);
    for (unsigned symbol = kFirstLengthSymbol; symbol < kLastLengthSymbol; ++symbol)
        meanings[symbol] = numberEntry(lengthRange(symbol));
    // In plain Deflate the last symbol is the fixed length 258. In Deflate64 it is 3 plus a 16-bit
    // number, marked as control so that the flush point can be told apart.
    meanings[kLastLengthSymbol] =
        plainDeflate ? Entry(Entry::kNumber, kMaxMatch) : Entry(Entry::kControl, kMinMatch, kLongLengthBits);
    return meanings;
}

constexpr auto kLiteralMeanings = literalMeanings(true);
constexpr auto kLiteralMeanings64 = literalMeanings(false);

// The two farthest distance symbols are decoded in plain Deflate too: archives in the field use them.
constexpr auto kDistanceMeanings = [] {
    std::array<Entry, kDistanceSymbols> meanings{};
    for (unsigned symbol = 0; symbol < kDistanceSymbols; ++symbol)
        meanings[symbol] = numberEntry(distanceRange(symbol));
    return meanings;
}();

constexpr auto kHeaderMeanings = [] {
    std::array<Entry, kHeaderSymbols> meanings{};
    // Repeat symbols carry only their own number here; readCodeLengths adds their extra bits
    // through runRange.
    for (unsigned symbol = 0; symbol < kHeaderSymbols; ++symbol)
        meanings[symbol] = Entry(Entry::kLiteral, symbol);
    return meanings;
}();

unsigned takeNumber(BitReader& reader, Range range)
{
    // The caller must already have made sure that the extra bits are held.
    return range.base + reader.take(range.extraBits);
}

} // namespace

const Decoder::FixedCodes& Decoder::fixedCodes(bool plainDeflate)
{
    static const auto build = [](bool plain) {
        // The fixed lengths make complete codes, which always build.
        FixedCodes codes;
        static_cast<void>(codes.literals.build(kFixedLiteralLengths, plain ? kLiteralMeanings : kLiteralMeanings64));
        static_cast<void>(codes.distances.build(kFixedDistanceLengths, kDistanceMeanings));
        return codes;
    };
    // Built once, on first use, and then shared by all decoders. Initialisation of local statics
    // is thread-safe.
    static const FixedCodes plain = build(true);
    static const FixedCodes wide = build(false);
    return plainDeflate ? plain : wide;
}

Decoder::Status Decoder::decode(std::span<const std::uint8_t>& input)
{
    m_reader.setInput(input);
    m_window.beginBatch();
    Stop stop;
    while (!stop)
        stop = step();

    // A step that waits for input needs every bit that is held, and takes them all when it goes on. So whole bytes
    // that are held at any other stop came from this input.
    if (stop != Status::NeedInput && stop != Status::Failed)
        m_reader.unreadWholeBytes();
    // The caller's span shrinks to what was not consumed.
    input = input.last(m_reader.unreadBytes());
    return *stop;
}

Decoder::Stop Decoder::step()
{
    switch (m_stage) {
    case Stage::BlockHeader:
        return readBlockHeader();
    case Stage::StoredHeader:
        return readStoredHeader();
    case Stage::StoredBytes:
        return copyStoredBytes();
    case Stage::CodeCounts:
        return readCodeCounts();
    case Stage::HeaderCode:
        return readHeaderCode();
    case Stage::CodeLengths:
        return readCodeLengths();
    case Stage::Symbols:
        decodeInBulk();
        // The fast loop may have left a length waiting for its distance. In that case the next
        // step goes to readDistance, not to a new symbol.
        return m_stage == Stage::Symbols ? readSymbol() : std::nullopt;
    case Stage::FlushPoint:
        return passFlushPoint();
    case Stage::Distance:
        return readDistance();
    case Stage::Finished:
        return Status::Finished;
    case Stage::Failed:
        break;
    }
    return Status::Failed;
}

Decoder::Stop Decoder::readBlockHeader()
{
    // The final flag and the type are fetched together; taking the flag alone would lose it if the
    // type had to wait for input.
    if (!m_reader.fetch(1 + kBlockTypeBits))
        return Status::NeedInput;
    m_finalBlock = m_reader.take(1) != 0;
    switch (m_reader.take(kBlockTypeBits)) {
    case kStoredBlock:
        m_reader.alignToByte();
        return enter(Stage::StoredHeader);
    case kFixedBlock:
        m_inFixedBlock = true;
        return enter(Stage::Symbols);
    case kDynamicBlock:
        m_inFixedBlock = false;
        return enter(Stage::CodeCounts);
    default:
        return fail(CMP_BAD_BLOCK_TYPE);
    }
}

Decoder::Stop Decoder::readStoredHeader()
{
    if (!m_reader.fetch(2 * kStoredSizeBits))
        return Status::NeedInput;
    m_length = m_reader.take(kStoredSizeBits);
    // The size is followed by its complement: 5 comes as 0x0005 and 0xFFFA, which differ in all 16
    // bits.
    if ((m_length ^ m_reader.take(kStoredSizeBits)) != kStoredSizeMask)
        return fail(CMP_BAD_DATA);
    // The contents are copied as bytes, so any that the bit reader already holds must go back
    // first.
    m_reader.unreadWholeBytes();
    return enter(Stage::StoredBytes);
}

Decoder::Stop Decoder::copyStoredBytes()
{
    const auto bytes = m_reader.takeBytes(std::min(m_length, m_window.room()));
    m_window.advanceTo(std::ranges::copy(bytes, m_window.next()).out);
    m_length -= bytes.size();
    // Tested before room and input, so an empty stored block ends at once.
    if (m_length == 0)
        return endBlock();
    // When both have run out, the full window is reported first.
    return m_window.room() == 0 ? Status::OutputReady : Status::NeedInput;
}

Decoder::Stop Decoder::readCodeCounts()
{
    if (!m_reader.fetch(kLiteralCount.extraBits + kDistanceCount.extraBits + kHeaderCount.extraBits))
        return Status::NeedInput;
    m_literalCount = takeNumber(m_reader, kLiteralCount);
    m_distanceCount = takeNumber(m_reader, kDistanceCount);
    m_headerCount = takeNumber(m_reader, kHeaderCount);
    // Lengths that the block does not send stay 0, which means no code.
    m_headerLengths.fill(0);
    m_lengthsRead = 0;
    return enter(Stage::HeaderCode);
}

Decoder::Stop Decoder::readHeaderCode()
{
    // The counter is a member, so after a wait for input the loop resumes at the length that was
    // missing.
    for (; m_lengthsRead < m_headerCount; ++m_lengthsRead) {
        if (!m_reader.fetch(kHeaderLengthBits))
            return Status::NeedInput;
        m_headerLengths[kHeaderOrder[m_lengthsRead]] = static_cast<std::uint8_t>(m_reader.take(kHeaderLengthBits));
    }
    if (!m_headerCode.build(m_headerLengths, kHeaderMeanings))
        return fail(CMP_BAD_DATA);
    m_lengthsRead = 0;
    return enter(Stage::CodeLengths);
}

Decoder::Stop Decoder::readCodeLengths()
{
    // Both codes' lengths form one sequence, and a run may cross from the literals into the
    // distances.
    const auto lengths = std::span(m_codeLengths).first(m_literalCount + m_distanceCount);
    while (m_lengthsRead < lengths.size()) {
        m_reader.refill();
        const Entry entry = m_headerCode.lookUp(m_reader.peek());
        const auto symbol = static_cast<std::uint8_t>(entry.value());
        const Range run = runRange(symbol);
        // The look-up may have used bits that have not arrived. Its result counts only once the
        // code and its extra bits are held, and until then nothing is skipped.
        if (!m_reader.has(entry.bitCount() + run.extraBits))
            return Status::NeedInput;
        // A repeat needs a length before it, so it cannot come first.
        if (entry.is(Entry::kInvalid) || (symbol == kRepeatPrevious && m_lengthsRead == 0))
            return fail(CMP_BAD_DATA);

        m_reader.skip(entry.bitCount());
        if (symbol < kRepeatPrevious) {
            lengths[m_lengthsRead++] = symbol;
            continue;
        }
        // Symbol 16 with the extra bits 2, for example, repeats the previous length 3 + 2 = 5
        // times.
        const unsigned count = takeNumber(m_reader, run);
        // Compared with the space that remains, so a run cannot write past the lengths announced.
        if (count > lengths.size() - m_lengthsRead)
            return fail(CMP_BAD_DATA);
        std::fill_n(&lengths[m_lengthsRead], count, symbol == kRepeatPrevious ? lengths[m_lengthsRead - 1] : 0);
        m_lengthsRead += count;
    }
    return loadCodes(lengths.first(m_literalCount), lengths.last(m_distanceCount));
}

Decoder::Stop Decoder::loadCodes(std::span<const std::uint8_t> literalLengths,
                                 std::span<const std::uint8_t> distanceLengths)
{
    if (!m_literals.build(literalLengths, m_plainDeflate ? kLiteralMeanings : kLiteralMeanings64) ||
        !m_distances.build(distanceLengths, kDistanceMeanings))
        return fail(CMP_BAD_DATA);
    return enter(Stage::Symbols);
}

Decoder::Stop Decoder::readSymbol()
{
    // Checked before any bits are taken, so the symbol is still there when the caller returns with
    // room.
    if (m_window.room() == 0)
        return Status::OutputReady;
    m_reader.refill();
    const Entry entry = literalCode().lookUp(m_reader.peek());
    // The count covers the extra bits too, which entry.take removes together with the code.
    if (!m_reader.has(entry.bitCount()))
        return Status::NeedInput;
    if (entry.is(Entry::kInvalid))
        return fail(CMP_PREMATURE_END);

    const std::uint32_t value = entry.take(m_reader);
    if (entry.is(Entry::kLiteral)) {
        *m_window.next() = static_cast<std::uint8_t>(value);
        m_window.advanceTo(m_window.next() + 1);
        return std::nullopt;
    }
    // Only the end of a block has the value 0, as lengths start at 3.
    if (value == 0)
        return endBlock();
    // Kept in a member because the distance may arrive only with the next input.
    m_length = value;
    // The shortest length, written the long way, marks a Deflate64 flush point.
    return enter(entry.is(Entry::kControl) && value == kMinMatch ? Stage::FlushPoint : Stage::Distance);
}

Decoder::Stop Decoder::passFlushPoint()
{
    // The ring must not restart while output is still to be collected. The stage stays the same,
    // so the next call returns here.
    if (!pending().empty())
        return Status::OutputReady;
    m_window.restartRing();
    m_reader.alignToByte();
    return enter(Stage::Distance);
}

Decoder::Stop Decoder::readDistance()
{
    m_reader.refill();
    const Entry entry = distanceCode().lookUp(m_reader.peek());
    if (!m_reader.has(entry.bitCount()))
        return Status::NeedInput;
    if (entry.is(Entry::kInvalid))
        return fail(CMP_PREMATURE_END);

    const std::uint32_t distance = entry.take(m_reader);
    // A match may reach back to the oldest byte of the history but not beyond it.
    if (distance > m_window.next() - m_window.history())
        return fail(CMP_BAD_DATA);
    // Source and target may overlap: distance 1 with length 5 repeats the last byte five times.
    m_window.advanceTo(OutputWindow::copyMatch(m_window.next(), distance, m_length));
    return enter(Stage::Symbols);
}

Decoder::Stop Decoder::endBlock()
{
    return enter(m_finalBlock ? Stage::Finished : Stage::BlockHeader);
}

Decoder::Stop Decoder::enter(Stage stage)
{
    m_stage = stage;
    return std::nullopt;
}

Decoder::Stop Decoder::fail(VX_CODEC_RESULT error)
{
    m_error = error;
    // The status comes from the next step. As no stage leads out of Failed, later calls fail as
    // well.
    return enter(Stage::Failed);
}

// One refill covers three literals or one match, so nothing inside a round checks for input or room. The next symbol
// is always looked up before the refill and the copy, which takes both off the chain of dependent loads.
[[gnu::always_inline]] inline void Decoder::bulkLoop()
{
    // A round refills at most twice, once after literals and once after a match, and one more
    // refill precedes the loop.
    constexpr std::size_t kInputMargin = 3 * BitReader::kRefillMargin;
    if (m_reader.unreadBytes() < kInputMargin)
        return;

    const LiteralCode& literals = literalCode();
    const DistanceCode& distances = distanceCode();
    BitReader reader = m_reader;
    std::uint8_t* out = m_window.next();
    const std::uint8_t* const limit = m_window.limit();
    reader.refillUnchecked();
    // From here on, entry describes the next bits, which are still in the reader. Leaving the loop
    // at that point loses nothing, since readSymbol looks them up again.
    Entry entry = literals.lookUpRoot(reader.peek());

    const auto takeLiteral = [&]() __attribute__((always_inline))
    {
        reader.skip(entry.bitCount());
        *out++ = static_cast<std::uint8_t>(entry.value());
        entry = literals.lookUpRoot(reader.peek());
    };

    // Room is checked only once per round, so the window needs space behind limit for the literals
    // and the whole match that may follow.
    while (out < limit && reader.unreadBytes() >= kInputMargin) {
        if (entry.is(Entry::kLiteral)) {
            takeLiteral();
            if (entry.is(Entry::kLiteral)) {
                takeLiteral();
                if (entry.is(Entry::kLiteral)) {
                    takeLiteral();
                    reader.refillUnchecked();
                    continue;
                }
            }
            reader.refillUnchecked();
        }
        if (!entry.isNumber()) [[unlikely]] {
            // The root table alone does not settle every code, so the full look-up decides. A
            // literal found this way is taken by the next round.
            entry = literals.lookUp(reader.peek());
            if (entry.is(Entry::kLiteral))
                continue;
            if (!entry.isNumber())
                break;
        }

        const std::uint32_t length = entry.take(reader);
        // The distance is taken from a copy. If it proves bad, reader still stands before it, and
        // readDistance decodes it again and reports the error.
        BitReader afterMatch = reader;
        entry = distances.lookUp(reader.peek());
        const std::uint32_t distance = entry.take(afterMatch);
        if (!entry.isNumber() || distance > out - m_window.history()) [[unlikely]] {
            m_length = length;
            m_stage = Stage::Distance;
            break;
        }
        reader = afterMatch;
        entry = literals.lookUpRoot(reader.peek());
        reader.refillUnchecked();
        out = OutputWindow::copyMatch(out, distance, length);
    }

    // Every exit from the loop must pass here, as the members are out of date while the local
    // copies advance.
    m_reader = reader;
    m_window.advanceTo(out);
}

#ifdef __x86_64__
/// The same loop, with shifts of variable width in one instruction each, and a mask of the low bits in two (a shift and
/// an and-not, which is the first set of these instructions, not the second).
[[gnu::target("bmi,bmi2")]] void Decoder::bulkLoopWithBmi2()
{
    // Inlining is what compiles the loop's body for these instructions; an ordinary call would run
    // the general version.
    bulkLoop();
}
#endif

void Decoder::decodeInBulk()
{
#ifdef __x86_64__
    // Both sets are required, since the target attribute allows both and a processor without them
    // would fault.
    if (__builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
        return bulkLoopWithBmi2();
#endif
    bulkLoop();
}

} // namespace codecs::deflate
