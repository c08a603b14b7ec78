/*
 * Runs Deflate and Deflate64 streams through three decoder interfaces and compares the output, the
 * error and the place where the input ends. byPushing, byPulling and byStepping share one
 * signature and return an Outcome, so a test can loop over them. The streams come from zlib, 7z,
 * deflated() or Script, which puts them together bit by bit. A Pipe feeds the decoder and collects
 * its output, with a Cutter limiting the pieces, so the same stream is interrupted at different
 * places. expectInflates holds the checks for sound data, while the tests of damaged data compare
 * the Outcome themselves.
 */
#include "codecs/Inflate.h"

#include "DeflateTesting.h"
#include "codecs/Huffman.h"
#include "codecs/deflate/Format.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/ByteOrder.h>
#include <Arcavel/ByteReader.h>

#include <map>
#include <zlib.h>

namespace {

using namespace codecs::deflate;

// Names for the plainDeflate argument, where false selects Deflate64.
constexpr bool kDeflate = true;
constexpr bool kDeflate64 = false;

/// Bytes after a stream. They are enough to send a decoder into its bulk loop.
const std::string kTrailer(40, '\xFF');

struct Outcome {
    int error;
    std::string output;
    // Input bytes left after the end of the stream. byPushing leaves this at 0 because vxinflate
    // gives back only an error code.
    std::size_t unused = 0;
};

Outcome byPushing(std::string_view input, bool plainDeflate, std::uint32_t largestPiece)
{
    auto work = dirtyWorkArea(vxGetInflateBufferSize());
    Pipe pipe{input, Cutter(largestPiece)};
    const int error = vxinflate(Pipe::read, Pipe::write, work.data(), &pipe, plainDeflate);
    return {error, pipe.output};
}

Outcome byPulling(std::string_view input, bool plainDeflate, std::uint32_t largestPiece)
{
    auto work = dirtyWorkArea(vxGetInflateBufferSize());
    Pipe pipe{input, Cutter(largestPiece)};
    vxinflate_reset(Pipe::read, work.data(), &pipe, plainDeflate);
    // Both numbers start at 0 so that the loop is entered. It goes on while reads fill the whole
    // buffer, and a short count marks the end of the output or an error.
    for (std::uint32_t size = 0, count = 0; count == size;) {
        std::vector<std::uint8_t> buffer(size = pipe.cutter.next());
        count = vxinflate_read(work.data(), buffer.data(), size);
        Pipe::write(buffer.data(), count, &pipe);
    }

    // The decoder may have fetched more input than it used. Those bytes followed by what the pipe
    // still holds must be exactly the tail of the input, and their sum is the unused size.
    const std::uint8_t* firstUnused = nullptr;
    const std::uint32_t unused = vxinflate_unused(work.data(), &firstUnused);
    EXPECT_TRUE(input.ends_with(stringOf({firstUnused, unused}) + std::string(pipe.input)));
    return {vxinflate_error(work.data()), pipe.output, unused + pipe.input.size()};
}

Outcome byStepping(std::string_view input, bool plainDeflate, std::uint32_t largestPiece)
{
    // Translates the results of the stepped engine into the codes of the other two, so that tests
    // can expect one value from all three. A result not listed here makes at() throw.
    const std::map<int, int> errors = {{VX_STEP_END, CMP_NO_ERROR},
                                       {VX_STEP_BAD_DATA, CMP_BAD_DATA},
                                       {VX_STEP_BAD_BLOCK_TYPE, CMP_BAD_BLOCK_TYPE},
                                       {VX_STEP_PREMATURE_END, CMP_PREMATURE_END}};
    vx_stream record = emptyRecord();
    Pipe pipe{input, Cutter(largestPiece)};
    EXPECT_EQ(vxInflateStreamInit(&record, plainDeflate), VX_STEP_OK);
    const int result = runSteps(record, vxInflateStream, pipe);
    // Once a run is over, a further call must give VX_STEP_END, even when the run itself ended
    // with an error.
    EXPECT_EQ(vxInflateStream(&record, VX_CODEC_RUN), VX_STEP_END);
    EXPECT_EQ(record.in_total, input.size() - pipe.input.size());
    EXPECT_EQ(record.out_total, pipe.output.size());
    EXPECT_EQ(vxInflateStreamEnd(&record), VX_STEP_OK);
    return {errors.at(result), pipe.output, pipe.input.size()};
}

/// Every interface must expand `compressed` to `data`, with and without bytes after it, and find where it ends.
void expectInflates(const std::string& compressed, const std::string& data, bool plainDeflate,
                    std::initializer_list<std::uint32_t> largestPieces = {1, 200'000})
{
    for (const std::uint32_t largest : largestPieces) {
        SCOPED_TRACE(testing::Message() << "pieces of up to " << largest);
        // The push call gets no trailer, since it could not tell how much of it was left. The
        // other two get the trailer and must leave all 40 bytes of it.
        const Outcome pushed = byPushing(compressed, plainDeflate, largest);
        EXPECT_EQ(pushed.error, CMP_NO_ERROR);
        EXPECT_TRUE(pushed.output == data);
        for (const auto inflate : {byPulling, byStepping}) {
            const Outcome outcome = inflate(compressed + kTrailer, plainDeflate, largest);
            EXPECT_EQ(outcome.error, CMP_NO_ERROR);
            EXPECT_TRUE(outcome.output == data);
            EXPECT_EQ(outcome.unused, kTrailer.size());
        }
    }
}

/// Writes Deflate data by hand, also such as no compressor would.
class Script {
public:
    /// Code lengths by symbol.
    using Lengths = std::map<unsigned, std::uint8_t>;

    // Appends the low `count` bits of `value`, lowest first, filling each byte from its lowest bit
    // as Deflate does. In an empty script bits(5, 3) gives the byte 0x05, and bits(1, 2) after it
    // turns that into 0x0D. A byte is added when its first bit is written, so a count of 0 changes
    // nothing.
    Script& bits(std::uint32_t value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i, ++m_bitCount) {
            m_bytes.resize(m_bitCount / 8 + 1);
            m_bytes.back() |= static_cast<char>((value >> i & 1) << m_bitCount % 8);
        }
        return *this;
    }

    // The negation wraps in an unsigned type, which leaves the remainder by 8 right: after 3 bits
    // it adds 5, and on a byte boundary none.
    Script& align() { return bits(0, -m_bitCount % 8); }
    Script& block(unsigned type, bool isFinal = true) { return bits(isFinal, 1).bits(type, kBlockTypeBits); }

    /// A block that is not the final one.
    Script& stored(std::string_view data)
    {
        // The size goes out as 16 bits and then inverted, so `data` can hold at most 65,535 bytes.
        // bits() drops the higher bits of the inverted value.
        block(kStoredBlock, false).align().bits(data.size(), 16).bits(~data.size(), 16);
        for (const char byte : data)
            bits(byte, 8);
        return *this;
    }

    // Keeps the fixed code lengths, so that symbol() and distance() write with them until another
    // block sets its own.
    Script& fixed(bool isFinal = true)
    {
        m_literals.assign(kFixedLiteralLengths.begin(), kFixedLiteralLengths.end());
        m_distances.assign(kFixedDistanceLengths.begin(), kFixedDistanceLengths.end());
        return block(kFixedBlock, isFinal);
    }

    /// A dynamic header with the greatest counts, up to its code lengths.
    Script& headerCode(const Lengths& lengths, bool isFinal = true)
    {
        // Must be set before header() is called, which takes its codes from here. The count fields
        // 31, 31 and 15 announce 257 + 31 = 288 literal, 1 + 31 = 32 distance and 4 + 15 = 19
        // header lengths.
        m_header = expand(lengths, kHeaderSymbols);
        block(kDynamicBlock, isFinal).bits(31, 5).bits(31, 5).bits(15, 4);
        for (const unsigned symbol : kHeaderOrder)
            bits(m_header[symbol], kHeaderLengthBits);
        return *this;
    }

    // Gives the sixteen lengths 0 to 15 a header code of 4 bits each, which is a complete code.
    // Each of the 288 + 32 lengths is then written as a symbol of its own, without runs, so the
    // lengths take 160 bytes. Symbols missing from the maps get length 0, which means unused.
    Script& dynamic(const Lengths& literals, const Lengths& distances, bool isFinal = true)
    {
        Lengths plainLengths;
        for (unsigned length = 0; length <= kMaxCodeLength; ++length)
            plainLengths[length] = 4;
        headerCode(plainLengths, isFinal);
        m_literals = expand(literals, kLiteralSymbols);
        m_distances = expand(distances, kDistanceSymbols);
        for (const auto& alphabet : {m_literals, m_distances})
            for (const unsigned length : alphabet)
                header(length);
        return *this;
    }

    Script& header(unsigned symbol) { return code(m_header, symbol); }
    Script& symbol(unsigned symbol) { return code(m_literals, symbol); }
    Script& distance(unsigned symbol, unsigned extra = 0)
    {
        // Without `extra` this is the nearest distance of the symbol's range. Symbol 31 starts at
        // 49,153 and has 14 extra bits, so an extra of 16,383 gives 65,536.
        return code(m_distances, symbol).bits(extra, distanceRange(symbol).extraBits);
    }
    // The last length symbol with 16 zero bits, followed by padding to a byte. The caller must
    // still write a distance, which then starts on the byte boundary.
    Script& flushPoint() { return symbol(kLastLengthSymbol).bits(0, kLongLengthBits).align(); }

    std::string bytes() const { return m_bytes; }
    // Adds the end of the block to the script itself, so a script that is to go on afterwards must
    // be copied first.
    std::string end() { return symbol(kEndOfBlock).bytes(); }

private:
    static std::vector<std::uint8_t> expand(const Lengths& lengths, std::size_t count)
    {
        std::vector<std::uint8_t> all(count);
        for (const auto& [symbol, length] : lengths)
            all[symbol] = length;
        return all;
    }

    // Since bits() sends the lowest bit first and Deflate sends a code from its highest, this
    // relies on assignCanonicalCodes giving codes already reversed. A symbol of length 0 writes
    // nothing.
    Script& code(const std::vector<std::uint8_t>& lengths, unsigned symbol)
    {
        std::vector<std::uint16_t> codes(lengths.size());
        codecs::assignCanonicalCodes(lengths, codes);
        return bits(codes[symbol], lengths[symbol]);
    }

    std::string m_bytes;
    std::size_t m_bitCount = 0;
    std::vector<std::uint8_t> m_header, m_literals, m_distances;
};

constexpr unsigned kLength3 = kFirstLengthSymbol;

TEST(Inflate, ExpandsZlibAtEveryLevelAndStrategy)
{
    const std::string data = mixedData(300'000, 2) + randomBytes(40'000) + std::string(9999, 'x');
    for (int level = Z_NO_COMPRESSION; level <= Z_BEST_COMPRESSION; ++level) {
        // Z_HUFFMAN_ONLY yields no matches, Z_RLE only those at distance 1, and Z_FIXED no dynamic
        // blocks, so the decoder meets quite different mixtures of blocks.
        for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", strategy " << strategy);
            expectInflates(zlibDeflated(data, level, strategy), data, kDeflate, {70, 200'000});
        }
    }
}

TEST(Inflate, StopsAndGoesOnAtEveryByte)
{
    // Level 0 gives stored blocks and level 1 Huffman codes. With pieces of one byte the decoder
    // runs dry inside headers, codes and extra bits, and must resume there.
    const std::string data = randomBytes(1000) + mixedData(70'000, 2);
    expectInflates(zlibDeflated(data, Z_NO_COMPRESSION, Z_DEFAULT_STRATEGY), data, kDeflate, {1, 9});
    expectInflates(zlibDeflated(data, Z_BEST_SPEED, Z_DEFAULT_STRATEGY), data, kDeflate, {1, 9});
}

TEST(Inflate, AcceptsUnusualCodes)
{
    // A lone code may leave the rest of its code space empty, here with 15 bits for the end of the
    // block. With two or more symbols such a gap is an error, as RejectsDamagedData shows.
    expectInflates(Script().dynamic({{kEndOfBlock, 15}}, {}).end(), "", kDeflate);
    expectInflates(Script().dynamic({{'a', 1}, {kEndOfBlock, 1}}, {}).symbol('a').end(), "a", kDeflate);
    // The only distance code has 12 bits and stands for 2. Three bytes from 2 back overlap their
    // own output: "ab" grows by "aba".
    expectInflates(
        Script().stored("ab").dynamic({{kEndOfBlock, 1}, {kLength3, 1}}, {{1, 12}}).symbol(kLength3).distance(1).end(),
        "ababa", kDeflate);

    // The last run of zeros covers 31 literal symbols and all the distances.
    Script crossing;
    // The runs cover 138 + 118 = 256 literals, so the length 1 that follows belongs to symbol 256,
    // the end of the block. A run code stands for 11 zeros plus its 7 extra bits.
    crossing.headerCode({{1, 1}, {kManyZeros, 1}}).header(kManyZeros).bits(138 - 11, 7);
    crossing.header(kManyZeros).bits(118 - 11, 7).header(1).header(kManyZeros).bits(31 + 32 - 11, 7);
    // The end of the block is written as a bare 0 bit because headerCode() sets no literal lengths
    // for end() to use.
    expectInflates(crossing.bits(0, 1).bytes(), "", kDeflate);
}

TEST(Inflate, DecodesTheLongestCodesWithTheMostExtraBits)
{
    // Codes of every length from 1 to 15, the last two for the longest matches and the farthest distances.
    Script::Lengths literals = {{kEndOfBlock, 14}, {284, 15}, {kLastLengthSymbol, 15}};
    Script::Lengths distances = {{13, 14}, {30, 15}, {31, 15}};
    // Fills in one code of each length up to 13. With one of 14 bits and two of 15 the shares add
    // up to exactly 1, so both codes are complete.
    for (std::uint8_t length = 1; length <= 13; ++length)
        literals[length] = distances[length - 1] = length;

    std::string data = randomBytes(65'535);
    Script script;
    script.stored(data).dynamic(literals, distances);
    // Copies byte by byte, so a match longer than its distance repeats bytes that it has just
    // added.
    const auto repeat = [&data](std::size_t length, std::size_t distance) {
        for (; length != 0; --length)
            data += data[data.size() - distance];
    };
    for (int round = 0; round < 8; ++round) {
        script.symbol(11).symbol(11).symbol(13).symbol(11).symbol(11);
        data += "\x0B\x0B\x0D\x0B\x0B";
        // Symbol 284 stands for 227 plus 5 extra bits, here 257. With its distance the first match
        // takes 15 + 5 + 15 + 14 = 49 bits. Distance symbol 30 without extra is 32,769.
        script.symbol(284).bits(30, 5).distance(31, 16383).symbol(284).bits(0, 5).distance(30);
        repeat(257, 65536);
        repeat(227, 32769);
    }
    // Ends a copy, since the loop below adds to the same block. Distances beyond 32,768 are
    // expected to work in the plain mode too.
    expectInflates(Script(script).end(), data, kDeflate);

    for (int round = 0; round < 5; ++round) {
        // Here the length is 3 + 65,535 and the distance 49,153 + 16,382 = 65,535, so the last 3
        // bytes repeat the match's own beginning. Such a match takes 15 + 16 + 15 + 14 = 60 bits.
        script.symbol(kLastLengthSymbol).bits(0xFFFF, kLongLengthBits).distance(31, 16382);
        repeat(65538, 65535);
    }
    expectInflates(script.end(), data, kDeflate64, {3, 200'000});
}

TEST(Inflate, EachBlockDecodesWithItsOwnCodes)
{
    // Fixed blocks share their tables among all decoders, and the last symbol means another thing in Deflate64.
    const Script::Lengths literals = {{'a', 1}, {'b', 2}, {kEndOfBlock, 2}};
    const auto script = [&](unsigned longLengthExtra) {
        Script blocks;
        blocks.dynamic(literals, {{0, 1}}, false).symbol('a').symbol('b').symbol(kEndOfBlock);
        blocks.fixed(false).symbol('a').symbol('b').symbol(kLength3).distance(0);
        // In plain Deflate this symbol has no extra bits and means 258. In Deflate64 it has 16,
        // and an extra of 5 gives 3 + 5 = 8. An extra of 0 therefore selects the plain form here.
        blocks.symbol(kLastLengthSymbol).bits(longLengthExtra, longLengthExtra ? kLongLengthBits : 0).distance(0);
        blocks.symbol(kEndOfBlock);
        return blocks.dynamic(literals, {{0, 1}}).symbol('b').symbol('a').end();
    };
    expectInflates(script(0), "abab" + std::string(3 + kMaxMatch, 'b') + "ba", kDeflate, {1, 3, 200'000});
    expectInflates(script(5), "abab" + std::string(3 + kMinMatch + 5, 'b') + "ba", kDeflate64, {1, 3, 200'000});
}

TEST(Inflate, Deflate64FlushPointRestartsTheRing)
{
    // The farthest distance now finds the ring's first bytes, and the nearest ones what was never written.
    expectInflates(Script().stored("abcde").fixed().flushPoint().distance(31, 16383).end(), "abcdeabc", kDeflate64);
    // Distance symbol 2 means 3 bytes back, which from the ring's start is 65,533 to 65,535. Only
    // five bytes were written before, so zeros come out.
    expectInflates(Script().stored("abcde").fixed().flushPoint().distance(2).end(), std::string("abcde\0\0\0", 8),
                   kDeflate64);

    // Once the ring has gone round, its end holds the last bytes of the round before.
    const std::string piece = randomBytes(50'000);
    Script script;
    std::string data;
    for (int i = 0; i < 6; ++i) {
        script.stored(piece);
        data += piece;
    }
    // 300,000 bytes fill the ring four times and part of a fifth, so its last three places still
    // hold the end of the fourth round.
    const std::string ringEnd = data.substr(4 * 65536 - 3, 3);
    // The first match copies the ring's end to its start and '!' follows it. After the second
    // restart, distance 65,536 finds those three bytes at the start again.
    script.fixed().flushPoint().distance(2).symbol('!').flushPoint().distance(31, 16383);
    expectInflates(script.end(), data + ringEnd + '!' + ringEnd, kDeflate64, {5, 200'000});
}

TEST(Inflate, RejectsDamagedData)
{
    const Script::Lengths twoCodes = {{kEndOfBlock, 1}, {kLength3, 1}};
    // Broken headers and impossible distances give CMP_BAD_DATA, while codes that stand for no
    // usable symbol give CMP_PREMATURE_END. In "run too long" each byte 0xFE is a 0 bit for the
    // run code and seven 1 bits for 11 + 127 = 138 zeros. Three of them make 414, more than the
    // 320 lengths announced.
    const struct {
        const char* fault;
        std::string input;
        int error;
    } cases[] = {
        {"block type", Script().block(3).bytes(), CMP_BAD_BLOCK_TYPE},
        {"stored size", Script().block(kStoredBlock).align().bits(1, 16).bits(1, 16).bytes(), CMP_BAD_DATA},
        {"incomplete code", Script().dynamic({{0, 2}, {kEndOfBlock, 2}}, {}).end(), CMP_BAD_DATA},
        {"over-full code", Script().dynamic({{0, 1}, {1, 1}, {kEndOfBlock, 1}}, {}).end(), CMP_BAD_DATA},
        {"incomplete distances", Script().dynamic(twoCodes, {{0, 1}, {1, 2}}).end(), CMP_BAD_DATA},
        {"incomplete header code", Script().headerCode({{0, 2}, {1, 2}}).bytes(), CMP_BAD_DATA},
        {"no such header code", Script().headerCode({{0, 1}}).bits(1, 1).bytes(), CMP_BAD_DATA},
        {"nothing to repeat", Script().headerCode({{kRepeatPrevious, 1}}).bits(0, 3).bytes(), CMP_BAD_DATA},
        {"run too long", Script().headerCode({{kManyZeros, 1}}).bits(0xFEFEFE, 24).bytes(), CMP_BAD_DATA},
        {"distance before the start", Script().fixed().symbol('a').symbol(kLength3).distance(1).end(), CMP_BAD_DATA},
        {"symbol 286", Script().fixed().symbol('a').symbol(286).distance(0).end(), CMP_PREMATURE_END},
        {"symbol 287", Script().fixed().symbol('a').symbol(287).distance(0).end(), CMP_PREMATURE_END},
        {"no such literal", Script().dynamic({{kEndOfBlock, 1}}, {}).bits(1, 1).bytes(), CMP_PREMATURE_END},
        {"no such long literal", Script().dynamic({{kEndOfBlock, 13}}, {}).bits(1 << 12, 13).bytes(),
         CMP_PREMATURE_END},
        {"no distances", Script().stored("a").dynamic(twoCodes, {}).symbol(kLength3).end(), CMP_PREMATURE_END},
    };
    // The trailer leaves input behind the damage, so that an expected CMP_PREMATURE_END does not
    // simply mean that the bytes ran out.
    for (const auto& test : cases)
        for (const auto inflate : {byPushing, byPulling, byStepping})
            for (const std::uint32_t largestPiece : {1, 200'000})
                EXPECT_EQ(inflate(test.input + kTrailer, kDeflate, largestPiece).error, test.error) << test.fault;
}

TEST(Inflate, DamageKeepsWhatCameBeforeIt)
{
    // A file of which only the end is damaged keeps the rest, as other tools keep it.
    const std::string before = mixedData(3000);
    // Distance symbol 29 starts at 24,577, far before the 3,001 bytes written so far.
    const std::string input = Script().stored(before).fixed().symbol('a').symbol(kLength3).distance(29).end();
    for (const auto inflate : {byPushing, byPulling, byStepping}) {
        for (const std::uint32_t largestPiece : {1, 200'000}) {
            const Outcome outcome = inflate(input + kTrailer, kDeflate, largestPiece);
            EXPECT_EQ(outcome.error, CMP_BAD_DATA);
            EXPECT_TRUE(outcome.output == before + "a") << outcome.output.size() << " bytes, pieces " << largestPiece;
        }
    }
}

TEST(Inflate, DataCutAnywhereIsAnErrorAndInventsNothing)
{
    const std::string data = mixedData(1000);
    for (const std::string& whole : {deflated(data, 5), zlibDeflated(data.substr(0, 99), 0, Z_DEFAULT_STRATEGY)}) {
        // Starts at 1 because empty input is no error for two of the interfaces. Even the longest
        // cut loses the last byte, and with it the end of the stream.
        for (std::size_t size = 1; size < whole.size(); ++size) {
            for (const auto inflate : {byPushing, byPulling, byStepping}) {
                const Outcome outcome = inflate(whole.substr(0, size), kDeflate, 5000);
                EXPECT_EQ(outcome.error, CMP_PREMATURE_END) << size;
                EXPECT_TRUE(data.starts_with(outcome.output)) << size;
            }
        }
    }
}

TEST(Inflate, NoInputAtAllIsAnErrorOnlyForTheResumableEngine)
{
    EXPECT_EQ(byPushing("", kDeflate, 1).error, CMP_NO_ERROR);
    EXPECT_EQ(byPulling("", kDeflate, 1).error, CMP_NO_ERROR);
    EXPECT_EQ(byStepping("", kDeflate, 1).error, CMP_BAD_DATA);

    vx_stream record = emptyRecord();
    ASSERT_EQ(vxInflateStreamInit(&record, kDeflate), VX_STEP_OK);
    // A first call without input is still accepted. A second one that again brings nothing is
    // refused, since the engine could never get on.
    EXPECT_EQ(vxInflateStream(&record, VX_CODEC_RUN), VX_STEP_OK);
    EXPECT_EQ(vxInflateStream(&record, VX_CODEC_RUN), VX_STEP_BAD_DATA);
    EXPECT_EQ(vxInflateStreamEnd(&record), VX_STEP_OK);
    // The first call has closed the record, so it no longer counts as a valid one.
    EXPECT_EQ(vxInflateStreamEnd(&record), VX_STEP_BAD_RECORD);
}

/// Holds repeats that only Deflate64 can reach, and runs that only it can code in one match.
std::string deflate64Data()
{
    // The second copy lies 60,000 bytes behind the first, beyond the 32,768 of Deflate but within
    // the 65,536 of Deflate64. Being random, it hardly shrinks unless that match is found.
    const std::string far = randomBytes(60'000);
    return mixedData(200'000, 2) + far + far + std::string(200'000, 'x') + mixedData(100'000);
}

TEST(Deflate64, ExpandsWhat7zWrites)
{
    const TempFolder folder;
    const std::string data = deflate64Data();
    folder.write("f", data);
    folder.run("7z a -tzip -mm=Deflate64 a.zip f");
    const std::string archive = folder.read("a.zip");

    ByteReader header(bytesOf(archive));
    // Passes over the signature, version and flags of the local header to its method, which is 9
    // for Deflate64. The next 8 bytes are time, date and checksum.
    header.skip(8);
    ASSERT_EQ(header.u16le(), 9);
    header.skip(8);
    const VXUINT32 size = header.u32le();
    header.skip(4);
    const VXUINT32 nameSize = header.u16le();
    // The name's length has to be read into a variable first, since the operands of a sum may be
    // evaluated in either order. After the skip the reader stands at the compressed data.
    header.skip(nameSize + header.u16le());
    expectInflates(stringOf(header.bytes(size)), data, kDeflate64, {70, 200'000});
}

/// An archive with one Deflate64 entry, named "f".
std::string zipOf(const std::string& compressed, const std::string& data)
{
    const auto u32 = [](std::size_t value) {
        VXBYTE bytes[4];
        vxSaveUINT32(bytes, static_cast<VXUINT32>(value), VX_LITTLE_ENDIAN);
        return stringOf(bytes);
    };
    // The 26 bytes that a local header and a directory entry have in common, from the version
    // needed to the lengths of the name and the extra field.
    const std::string fields = fromHex("1500 0000 0900 0000 2100") +
                               u32(crc32_z(0, bytesOf(data).data(), data.size())) + u32(compressed.size()) +
                               u32(data.size()) + fromHex("0100 0000");
    const std::string entry = "PK\3\4" + fields + "f" + compressed;
    // The 14 zero bytes end with the offset of the local header, which is right because the entry
    // starts the archive.
    const std::string directory = "PK\1\2" + fromHex("1500") + fields + std::string(14, 0) + "f";
    return entry + directory + "PK\5\6" + fromHex("0000 0000 0100 0100") + u32(directory.size()) + u32(entry.size()) +
           fromHex("0000");
}

TEST(Deflate64, EveryLevelIsExpandedBy7zAndByUs)
{
    const TempFolder folder;
    const std::string data = deflate64Data();
    for (unsigned level = 1; level <= 9; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        const std::string compressed = deflated(data, level, kDeflate64);
        folder.write("a.zip", zipOf(compressed, data));
        EXPECT_TRUE(folder.run("7z x -so a.zip") == data);
        expectInflates(compressed, data, kDeflate64, {200'000});
    }
    // Only Deflate64 can reach back to the first copy of the 60,000 random bytes, so it must save
    // most of them.
    EXPECT_LT(deflated(data, 5, kDeflate64).size() + 50'000, deflated(data, 5, kDeflate).size());
}

} // namespace
