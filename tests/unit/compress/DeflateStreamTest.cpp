/*
 * Compresses one fixed mix of data with Deflate and Deflate64, reads it back, and checks counters,
 * positions and status codes on the way. Compression runs over a block engine or a resumable one,
 * chosen by the options. Extraction can be pulled through read, again over either engine, or
 * pushed into a target with copyTo. The fixture supplies a maker for each of these paths, and most
 * tests run the same steps over both engines, noting where their answers differ.
 */
#include "MethodTesting.h"

#include "compress/BXLExtractStream.h"
#include "compress/DeflateExtractStream.h"

#include <Arcavel/VXSession.h>

namespace {

constexpr VX_COMPRESS_METHOD kDeflate = VX_COMPRESS_METHOD_DEFLATE;
// Option 0 selects the block engine and VX_COMPRESS_OPTION_STREAMING the resumable one. Tests that
// loop over this expect the same result from both.
constexpr VXUINT16 kBothEngines[] = {0, VX_COMPRESS_OPTION_STREAMING};

class DeflateStreams : public testing::Test {
protected:
    VXCompressStreamPtr compressor(VXStream* target, VXUINT16 options = 0, VXUINT16 level = 0,
                                   VX_COMPRESS_METHOD method = kDeflate)
    {
        return vxCreateCompressStream(m_session, target, true, VXCompressMethod(method, level, options));
    }

    // Gives the block engine's output, which other tests take as the reference. The compressor is
    // a temporary that is not closed here: it is released at the end of the statement, and that
    // finishes the data before `target->data` is read.
    std::string compressed(VXUINT16 level = 0, VX_COMPRESS_METHOD method = kDeflate)
    {
        const auto target = vxMake<StringStream>();
        writeInSteps(compressor(target, 0, level, method), m_data);
        return target->data;
    }

    /// The two extractors that can be read: over the block engine and over the resumable one.
    static CompressStreamPtr reader(bool resumable, VXStream* source, VX_COMPRESS_METHOD method = kDeflate)
    {
        return resumable ? BXLExtractStream::create(source, method, VX_COMPRESS_BUFFER_SIZE)
                         : DeflateExtractStream::create(source, method, true);
    }

    // Extracts by pushing: copyTo is called before any read, so the data does not pass through
    // read.
    static std::string pushed(VXStream* source, VX_COMPRESS_METHOD method = kDeflate)
    {
        const auto target = vxMake<StringStream>();
        vxCreateEntryExtractStream(source, {method, 0, 0})->copyTo(target);
        return target->data;
    }

    const VXPtr<VXSession> m_session = vxCreateSession();
    // Text, random bytes and one long run make 589,000 bytes that compress well, hardly and almost
    // to nothing.
    const std::string m_data = randomText(400'000) + randomBytes(90'000) + std::string(99'000, 'x');
};

TEST_F(DeflateStreams, RoundTripOverSourcesThatTrickle)
{
    for (const auto method : {kDeflate, VX_COMPRESS_METHOD_DEFLATE64}) {
        for (const VXUINT16 options : kBothEngines) {
            const auto target = vxMake<StringStream>();
            const auto stream = compressor(target, options, 3, method);
            EXPECT_EQ(writeInSteps(stream, m_data, 9999), m_data.size());
            stream->close();
            // Both engines must give the very bytes of the reference, not just data that expands
            // to the same content.
            EXPECT_TRUE(target->data == compressed(3, method));
            EXPECT_EQ(stream->getNormalBytes(), m_data.size());
            EXPECT_EQ(stream->getCompressBytes(), target->data.size());
            EXPECT_NEAR(stream->getCompressRatio(), 100 - 100.0 * target->data.size() / m_data.size(), 0.01);
        }

        // Makes a fresh source for each extractor, since extracting uses one up.
        const auto source = [&] { return vxMake<StringStream>(compressed(0, method), 7); };
        EXPECT_TRUE(pushed(source(), method) == m_data);
        for (const bool resumable : {false, true})
            EXPECT_TRUE(readToEnd(reader(resumable, source(), method), 5000) == m_data);
    }
}

// An empty item takes ten bits: a set bit for the last block, 01 for fixed codes and seven zero
// bits for the end of the block. Filled up to two bytes that is 03 00. The close after the flush
// must not add a second end.
TEST_F(DeflateStreams, AnEmptyItemIsOneEmptyBlock)
{
    for (const VXUINT16 options : kBothEngines) {
        const auto target = vxMake<StringStream>();
        const auto stream = compressor(target, options);
        stream->flush();
        stream->close();
        EXPECT_EQ(toHex(target->data), toHex(fromHex("03 00")));
    }
}

// With the block engine a flush finishes the compressed data, so a later write is refused and a
// later close adds nothing. Both comparisons with the reference show this.
TEST_F(DeflateStreams, FlushEndsTheDataOfTheBlockEngine)
{
    const auto target = vxMake<StringStream>();
    const auto stream = compressor(target);
    writeInSteps(stream, m_data);
    stream->flush();
    EXPECT_TRUE(target->data == compressed());
    EXPECT_RAISES(VX_E_COMPRESS_PROCESS, stream->write("lost", 4));
    stream->close();
    EXPECT_TRUE(target->data == compressed());
}

TEST_F(DeflateStreams, ResetAndCloseNoFlushDropUnfinishedOutput)
{
    for (const VXUINT16 options : kBothEngines) {
        const auto abandoned = vxMake<StringStream>();
        auto stream = compressor(abandoned, options, 1);
        // Pairs the level asked for with the one that takes effect: 0 stands for the default of 5,
        // and 200 is brought down to 9.
        for (const auto& [asked, used] : {std::pair(0, 5), {1, 1}, {200, 9}}) {
            // The nine bytes written here are still held in the stream when the next reset comes,
            // which has to drop them. The check of `abandoned` at the end of the loop covers all
            // these rounds.
            stream->reset(abandoned, 1, options);
            stream->write("abandoned", 9);
            const auto target = vxMake<StringStream>();
            stream->reset(target, asked, options);
            writeInSteps(stream, m_data);
            stream->close();
            EXPECT_TRUE(target->data == compressed(used)) << asked;
            EXPECT_EQ(stream->getNormalBytes(), m_data.size());
        }

        stream->reset(abandoned, 5, options);
        stream->write("abandoned", 9);
        stream->closeNoFlush();
        EXPECT_RAISES(VX_E_STREAM_CLOSED, stream->write("x", 1));
        // Releasing the stream runs its destructor before the check, so the check also shows that
        // the destructor writes nothing after closeNoFlush.
        stream.release();
        EXPECT_EQ(abandoned->data, "");
    }
}

TEST_F(DeflateStreams, AFullTargetIsReportedButNotFromTheDestructor)
{
    for (const VXUINT16 options : kBothEngines) {
        const auto target = vxMake<StringStream>();
        // Even an empty item needs two bytes, so with a capacity of 1 the close of an unused
        // stream fails too.
        target->capacity = 1;
        EXPECT_RAISES(VX_E_STREAM_FULL, writeInSteps(compressor(target, options), m_data));
        EXPECT_RAISES(VX_E_STREAM_FULL, compressor(target, options)->close());
        // Here the stream is released without a close. Its destructor meets the same full target,
        // but no error may come out of it.
        EXPECT_RAISES(VX_S_OK, compressor(target, options));
    }
}

TEST_F(DeflateStreams, ReadingLeavesTheSourceJustBehindTheData)
{
    const std::string packed = compressed();
    for (const bool resumable : {false, true}) {
        // The data starts at position 4, so a seek to 0 in the extractor has to lead back there
        // and not to the start of the source.
        const auto source = vxMake<StringStream>("head" + packed + "tail");
        source->position = 4;
        const auto stream = reader(resumable, source);
        EXPECT_TRUE(readOnce(stream, 100'000) == m_data.substr(0, 100'000));
        EXPECT_EQ(stream->tell(), 100'000U);

        // The first pass seeks back from the middle of the data, the second from its end, when the
        // source has also been read to its own end.
        for (int pass = 0; pass < 2; ++pass) {
            stream->seek(0, VX_SEEK_DIR_BEGIN);
            EXPECT_TRUE(readToEnd(stream) == m_data);
            EXPECT_EQ(readOnce(stream, 1), "");
            // The block engine has taken the four bytes of "tail" as well and counts them, but the
            // source is still left in front of them.
            EXPECT_EQ(stream->getCompressBytes(), packed.size() + (resumable ? 0 : 4));
            EXPECT_EQ(readToEnd(source), "tail");
        }

        // A pipe cannot seek, so what was read beyond the data cannot be given back: "tail" is
        // gone from the stream below, and the extractor cannot start again.
        const auto piped = vxMake<StringStream>(packed + "tail");
        const auto overPipe = reader(resumable, vxMake<FaultyPipe>(piped, VXUINT64_MAX));
        EXPECT_TRUE(readToEnd(overPipe) == m_data);
        EXPECT_EQ(readToEnd(piped), "");
        EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, overPipe->seek(0, VX_SEEK_DIR_BEGIN));
    }
}

TEST_F(DeflateStreams, TheEndIsNotReportedWhileOutputWaits)
{
    for (const bool resumable : {false, true}) {
        // The input holds the literals "abc" and a copy of 117 bytes from distance 3, 120 bytes in
        // all. After "abca" 116 bytes still wait, so VX_STREAM_EOF must not be set yet, however
        // much of the input has been taken.
        const auto stream = reader(resumable, vxMake<StringStream>(fromHex("4b 4c 4a 1e 10 04 00")));
        EXPECT_EQ(readOnce(stream, 4), "abca");
        EXPECT_EQ(stream->getStat() & ~VX_STREAM_STORED, VX_STREAM_READ | VX_STREAM_REWIND);
        readToEnd(stream);
        EXPECT_NE(stream->getStat() & VX_STREAM_EOF, 0U);
    }
}

TEST_F(DeflateStreams, CopyingIgnoresItsCountUnlessItGoesThroughRead)
{
    const std::string packed = compressed();
    const auto extractor = [&](VXUINT16 options) {
        return vxCreateCompressStreamEx(m_session, vxMake<StringStream>(packed), false, kDeflate, 0, options);
    };
    VXUINT64 read = 0;
    VXUINT64 written = 0;
    // A null target discards the output, yet both counts cover the whole item in spite of the 10.
    extractor(0)->copyTo(nullptr, 10, &read, &written);
    EXPECT_EQ(read, packed.size());
    EXPECT_EQ(written, m_data.size());

    const auto target = vxMake<StringStream>();
    // The resumable extractor copies through read and keeps to the count. So does the block one
    // once a read has begun: 10 bytes from the first copy and 20 from the second, which starts
    // behind the 10 already read, make the first 30 bytes of the data.
    extractor(VX_COMPRESS_OPTION_STREAMING)->copyTo(target, 10);
    const auto begun = extractor(0);
    readOnce(begun, 10);
    begun->copyTo(target, 20);
    EXPECT_EQ(target->data, m_data.substr(0, 30));

    // A target may answer with another count, as one that translates line ends does.
    target->capacity = 35;
    extractor(0)->copyTo(target, VX_COPY_ALL, nullptr, &written);
    EXPECT_EQ(written, 5U);
}

TEST_F(DeflateStreams, BadDataGivesEachExtractorsOwnStatus)
{
    const std::string packed = compressed();
    const struct {
        std::string input;
        VXUINT32 pushed;
        VXUINT32 resumable;
    } cases[] = {
        {packed.substr(0, packed.size() - 1), VX_E_COMPRESS_PREMATURE_END, VX_E_COMPRESS_PREMATURE_END},
        {fromHex("07"), VX_E_COMPRESS_BAD_DATA, VX_E_COMPRESS_PROCESS},              // block type 3
        {fromHex("01 0100 0100 00"), VX_E_COMPRESS_BAD_DATA, VX_E_COMPRESS_PROCESS}, // a stored block's check
        {fromHex("1b 03"), VX_E_COMPRESS_PREMATURE_END, VX_E_COMPRESS_PROCESS},      // symbol 286
    };
    // Each input goes through all three ways of extracting. The block reader gives
    // VX_E_COMPRESS_PROCESS for each of them, so that status has no column in the table.
    for (const auto& test : cases) {
        EXPECT_RAISES(test.pushed, pushed(vxMake<StringStream>(test.input)));
        EXPECT_RAISES(VX_E_COMPRESS_PROCESS, readToEnd(reader(false, vxMake<StringStream>(test.input))));
        EXPECT_RAISES(test.resumable, readToEnd(reader(true, vxMake<StringStream>(test.input))));
    }
}

TEST_F(DeflateStreams, CutDataIsDeliveredBeforeItIsReported)
{
    // The stored block announces five bytes, 0500 with its complement faff, but three follow. They
    // are delivered first, and the error then stays on repeated reads.
    const auto stream = reader(true, vxMake<StringStream>(fromHex("01 0500 faff") + "abc"));
    EXPECT_EQ(readOnce(stream, 100), "abc");
    EXPECT_RAISES(VX_E_COMPRESS_PREMATURE_END, readOnce(stream, 100));
    EXPECT_RAISES(VX_E_COMPRESS_PREMATURE_END, readOnce(stream, 100));
}

TEST_F(DeflateStreams, WhatCameBeforeDamageIsDeliveredBeforeItIsReported)
{
    // A stored block that is not the last, then a block of a type that does not exist.
    const std::string damaged = fromHex("00 0300 fcff") + "abc" + fromHex("07");
    for (const bool resumable : {false, true}) {
        const auto stream = reader(resumable, vxMake<StringStream>(damaged));
        EXPECT_EQ(readOnce(stream, 100), "abc");
        EXPECT_RAISES(VX_E_COMPRESS_PROCESS, readOnce(stream, 100));
    }
    // Pushing must also hand over "abc" before it fails, though it reports another status than the
    // readers.
    const auto target = vxMake<StringStream>();
    EXPECT_RAISES(VX_E_COMPRESS_BAD_DATA,
                  vxCreateEntryExtractStream(vxMake<StringStream>(damaged), {kDeflate, 0, 0})->copyTo(target));
    EXPECT_EQ(target->data, "abc");
}

TEST_F(DeflateStreams, FailuresOfOtherStreamsKeepTheirStatus)
{
    // The packed data has to be longer than 70,000 bytes, or the pipe would not reach its fault.
    const std::string packed = compressed();
    const auto failing = [](const std::string& content) {
        return vxMake<FaultyPipe>(vxMake<StringStream>(content, 1000), 70'000);
    };
    EXPECT_RAISES(VX_E_STREAM_ERROR, pushed(failing(packed)));
    for (const bool resumable : {false, true})
        EXPECT_RAISES(VX_E_STREAM_ERROR, readToEnd(reader(resumable, failing(packed))));
    EXPECT_RAISES(VX_E_STREAM_ERROR,
                  DeflateExtractStream::create(vxMake<StringStream>(packed), kDeflate, false)->copyTo(failing("")));
    // The data is written twice so that the fault comes during a write; one met in the destructor
    // would stay hidden.
    for (const VXUINT16 options : kBothEngines)
        EXPECT_RAISES(VX_E_STREAM_ERROR, writeInSteps(compressor(failing(""), options), m_data + m_data));
}

} // namespace
