/*
 * Tests the Deflate compressor in three ways: zlib must restore what it writes, checksums pin its
 * exact bytes, and its block, pull and step interfaces must agree. Inputs come from seeded
 * generators, so a checksum stands for the same data on every run. The last two tests cover
 * helpers on their own: the guess between text and binary data, and the building of limited
 * Huffman code lengths.
 */
#include "codecs/Deflate.h"

#include "DeflateTesting.h"
#include "codecs/DataType.h"
#include "codecs/Huffman.h"
#include "core/Crc32.h"
#include "support/Testing.h"

namespace {

// The round-trip test uses inputs one byte below, at and above this size, to catch errors at the
// edge.
constexpr std::size_t kWindowCapacity = 114948;

unsigned firstBlockType(const std::string& compressed)
{
    // A Deflate block starts with one bit for "last block" and two bits for its type, lowest bits
    // first. For 0x4b, the shift gives 0x25 and the mask leaves 1, a fixed block.
    return compressed[0] >> 1 & 3;
}

TEST(Deflate, GivesTheKnownBytesForShortInputs)
{
    std::string abc;
    for (int i = 0; i < 40; ++i)
        abc += "abc";
    EXPECT_EQ(deflated(abc, 5), fromHex("4b 4c 4a 1e 10 04 00"));
    // Even an empty input needs a final block, or a decoder could not tell where the stream ends.
    EXPECT_EQ(deflated("", 5), fromHex("03 00"));
    EXPECT_EQ(deflated("", 1, false), fromHex("03 00"));
}

TEST(Deflate, ZlibInflatesEveryLevel)
{
    const std::string inputs[] = {
        "a",
        "ab",
        std::string(300'000, 0),
        randomBytes(150'000),
        randomBytes(60'000) + randomText(200'000) + randomBytes(60'000),
        mixedData(400'000, 2),
        mixedData(kWindowCapacity - 1),
        mixedData(kWindowCapacity),
        mixedData(kWindowCapacity + 1),
    };
    // The strings are compared inside EXPECT_TRUE, so a failure prints the level and size instead
    // of hundreds of kilobytes.
    for (unsigned level = 1; level <= 9; ++level)
        for (const std::string& data : inputs)
            EXPECT_TRUE(zlibInflated(deflated(data, level), data.size()) == data)
                << "level " << level << ", size " << data.size();
}

// Users compare and sign archives, so a change in the compressor must not change a byte that it writes.
TEST(Deflate, OutputIsFrozen)
{
    constexpr std::uint32_t kChecksums[] = {0x3CE641EA, 0xE1BC339C, 0x97585603, 0xAA5B829E, 0x5A2ACA1D,
                                            0x6CC0DFFF, 0xBDF7B118, 0xE160D088, 0x794BB1F6};
    // The starts make them text, binary data, and text that compresses very well.
    const std::string inputs[] = {std::string(13'000, 'x') + mixedData(400'000, 1),
                                  randomBytes(30'000) + mixedData(300'000, 2),
                                  std::string(150'000, 'x') + mixedData(200'000, 3)};
    // Each checksum covers one level: the outputs for all inputs, in both modes, are joined in
    // this order. Reordering the inputs or changing mixedData therefore breaks the values even
    // when the compressor is unchanged.
    for (unsigned level = 1; level <= 9; ++level) {
        std::string output;
        for (const std::string& data : inputs)
            output += deflated(data, level, true) + deflated(data, level, false);
        EXPECT_EQ(vxcrc32(bytesOf(output).data(), output.size(), 0), kChecksums[level - 1]) << "level " << level;
    }
}

// Most entries of an archive are small, and the compressor takes shortcuts for them that must not show in the output.
TEST(Deflate, OutputOfSmallInputsIsFrozen)
{
    constexpr std::uint32_t kChecksums[] = {0x189C6191, 0x326FA79C, 0xA79706EE, 0x90F4376A, 0x10627996,
                                            0x9FF1C3B9, 0x2FD01C5E, 0xDBB98F81, 0xDBB98F81};
    std::vector<std::string> inputs;
    // The sizes 2047, 2048 and 2049 lie around a power of two, where a shortcut for small inputs
    // could begin or end.
    for (const std::size_t size : {3, 40, 700, 2047, 2048, 2049, 5000})
        for (const unsigned seed : {1, 2})
            inputs.push_back(mixedData(size, seed));
    inputs.push_back(randomText(1500));
    for (unsigned level = 1; level <= 9; ++level) {
        std::string output;
        for (const std::string& data : inputs)
            output += deflated(data, level, true) + deflated(data, level, false);
        EXPECT_EQ(vxcrc32(bytesOf(output).data(), output.size(), 0), kChecksums[level - 1]) << "level " << level;
    }
}

TEST(Deflate, EveryInterfaceGivesTheSameBytesHoweverTheDataIsCut)
{
    // A largest piece of 1 cuts the data into single bytes, the hardest case for state kept
    // between calls. The big pieces let one call cross several internal limits.
    const struct {
        std::size_t size;
        unsigned level;
        bool plainDeflate;
        std::uint32_t largestPiece;
    } cases[] = {
        {0, 5, true, 1},          {130'000, 5, true, 1},       {kWindowCapacity, 3, true, 999},
        {300'000, 1, true, 5000}, {300'000, 1, false, 90'000}, {400'000, 9, false, 200'000},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "size " << test.size << ", level " << test.level);
        const std::string data = mixedData(test.size, 2);
        // The block interface, fed in one piece, sets the standard for the other two.
        const std::string expected = deflated(data, test.level, test.plainDeflate);

        auto work = dirtyWorkArea(vxGetDeflateBufferSize());
        Pipe pulled{data, Cutter(test.largestPiece)};
        EXPECT_EQ(vxdeflate(Pipe::read, Pipe::write, work.data(), &pulled, test.level, test.plainDeflate), 0);
        EXPECT_TRUE(pulled.output == expected);

        vx_stream record = emptyRecord();
        Pipe stepped{data, Cutter(test.largestPiece)};
        ASSERT_EQ(vxDeflateStreamInit(&record, test.level, test.plainDeflate), VX_STEP_OK);
        EXPECT_EQ(runSteps(record, vxDeflateStream, stepped), VX_STEP_END);
        EXPECT_TRUE(stepped.output == expected);
        EXPECT_EQ(record.in_total, data.size());
        EXPECT_EQ(record.out_total, expected.size());
        // The stream has already ended, and runSteps has left neither input nor output space. A
        // further call must then do no harm and report OK, not a second end.
        EXPECT_EQ(vxDeflateStream(&record, VX_CODEC_FINISH), VX_STEP_OK);
        EXPECT_EQ(vxDeflateStreamEnd(&record), VX_STEP_OK);
    }
}

TEST(Deflate, ChoosesTheBlockTypeBySizeAndLevel)
{
    // The order matters: the values 0, 1 and 2 are the type codes of the Deflate format, which
    // firstBlockType returns.
    enum {
        kStored,
        kFixed,
        kDynamic
    };
    // At level 9 a single byte decides: 299 bytes of text get the fixed codes, 300 get codes of
    // their own.
    EXPECT_EQ(firstBlockType(deflated(randomText(299), 9)), kFixed);
    EXPECT_EQ(firstBlockType(deflated(randomText(300), 9)), kDynamic);
    // Random bytes do not shrink, yet level 2 still writes a dynamic block. From level 2 to level
    // 3 the choice changes to storing them.
    EXPECT_EQ(firstBlockType(deflated(randomBytes(1000), 2)), kDynamic);
    EXPECT_EQ(firstBlockType(deflated(randomBytes(1000), 3)), kStored);
}

TEST(Deflate, LevelsOutOfRangeCountAsTheNearest)
{
    const std::string data = mixedData(20'000);
    // Level 0 does not mean "store without compressing", as it does in zlib, but counts as level
    // 1.
    EXPECT_TRUE(deflated(data, 0) == deflated(data, 1));
    EXPECT_TRUE(deflated(data, 0xFFFF, false) == deflated(data, 9, false));
}

TEST(Deflate, RefusesUnusableRecords)
{
    vx_stream record = emptyRecord();
    EXPECT_EQ(vxDeflateStreamInit(nullptr, 5, true), VX_STEP_BAD_RECORD);
    EXPECT_EQ(vxDeflateStream(&record, VX_CODEC_RUN), VX_STEP_NO_ENGINE);
    record.in_ptr = nullptr;
    // No engine has been started here either, but the null input pointer is reported first, even
    // though there is no input to read.
    EXPECT_EQ(vxDeflateStream(&record, VX_CODEC_FINISH), VX_STEP_BAD_RECORD);
    record.alloc_cb = [](void*, std::uint32_t, std::uint32_t) -> void* { return nullptr; };
    // An allocator that gives no memory is reported like a missing one. Ending the record
    // afterwards must still work, since no engine was set up.
    EXPECT_EQ(vxDeflateStreamInit(&record, 5, true), VX_STEP_NO_ALLOCATOR);
    EXPECT_EQ(vxDeflateStreamEnd(&record), VX_STEP_OK);
}

TEST(DataType, WeighsOneSample)
{
    const auto typeOf = [](const std::string& data) { return vxget_data_type(bytesOf(data).data(), data.size()); };
    EXPECT_EQ(typeOf(""), VX_DATA_TEXT);
    // One byte below 0x80 among 128 is enough to tip the result to text, while 128 high bytes
    // without it count as binary.
    EXPECT_EQ(typeOf(std::string(127, '\x80') + '\0'), VX_DATA_TEXT);
    EXPECT_EQ(typeOf(std::string(128, '\x80')), VX_DATA_BINARY);
    // With 12,287 bytes the leading zeros decide. One more byte of text makes 12,288, and then the
    // text decides, whatever zeros stand before or after it.
    EXPECT_EQ(typeOf(std::string(10240, 0) + randomText(2047)), VX_DATA_BINARY);
    EXPECT_EQ(typeOf(std::string(10240, 0) + randomText(2048) + std::string(999, 0)), VX_DATA_TEXT);
}

TEST(Huffman, ShortensDeepCodesAndStillFillsTheCodeSpace)
{
    // Fibonacci frequencies make the deepest tree there is.
    std::vector<std::uint32_t> frequencies = {1, 1};
    // Each frequency is the sum of the two before it, so every merge adds one symbol to the tree.
    // With 19 symbols the longest code would take 18 bits, beyond both limits below.
    while (frequencies.size() < 19)
        frequencies.push_back(frequencies.rbegin()[0] + frequencies.rbegin()[1]);

    for (const unsigned maxLength : {7U, 15U}) {
        std::vector<std::uint8_t> lengths(frequencies.size());
        codecs::buildCodeLengths(frequencies, maxLength, lengths);
        EXPECT_EQ(lengths.front(), maxLength);
        // Frequencies rise along the list, so lengths may only fall or stay equal. A rarer symbol
        // must not get a shorter code.
        ASSERT_TRUE(std::ranges::is_sorted(lengths, std::greater()));
        unsigned space = 0;
        // A code of a given length takes up 2^(maxLength - length) slots. With a limit of 7, a
        // 1-bit code takes 64 of 128 slots and a 7-bit code takes one. A sum of exactly 128 means
        // no overlap and no gap.
        for (const unsigned length : lengths)
            space += 1U << (maxLength - length);
        EXPECT_EQ(space, 1U << maxLength);
    }
}

} // namespace
