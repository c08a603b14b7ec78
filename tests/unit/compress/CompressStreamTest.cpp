/*
 * Exercises the stream that stores bytes unchanged, first as a writer and then as a reader over
 * the same in-memory stream, and the factories that refuse a method or a null argument. What the
 * writer leaves in the StringStream below is what the reader gets, so the steps of the first test
 * build on each other. Failures are checked by their status code.
 */
#include "compress/CompressStream.h"

#include "support/StringStream.h"
#include "support/Testing.h"

#include <Arcavel/VXSession.h>

namespace {

TEST(CompressStream, StoresAndCounts)
{
    const auto below = vxMake<StringStream>();
    const auto storer = CompressStream::create(below, true);
    EXPECT_EQ(writeInSteps(storer, "stored", 4), 6U);
    EXPECT_EQ(storer->getNormalBytes(), 6U);
    EXPECT_EQ(storer->tell(), 6U);
    EXPECT_EQ(storer->getCompressRatio(), 0);
    EXPECT_EQ(storer->getStat(), VX_STREAM_EOF | VX_STREAM_WRITE | VX_STREAM_REWIND);

    // Six bytes are stored already, so a capacity of 7 takes the "a" of "ab" and the write fails.
    // The data below is now "storeda".
    below->capacity = 7;
    EXPECT_RAISES(VX_E_STREAM_FULL, storer->write("ab", 2));

    // Starting at position 2 of "storeda" leaves the five bytes "oreda" for the reader.
    below->position = 2;
    const auto reader = CompressStream::create(below, false);
    EXPECT_EQ(reader->getStat(), VX_STREAM_READ | VX_STREAM_REWIND);
    EXPECT_EQ(readToEnd(reader), "oreda");
    EXPECT_EQ(reader->getCompressBytes(), 5U);
    // Position 0 of the reader is where it began, position 2 below, so "ore" comes again and not
    // "sto".
    EXPECT_EQ(reader->seek(0, VX_SEEK_DIR_BEGIN, 0), 0U);
    EXPECT_EQ(readOnce(reader, 3), "ore");
}

TEST(CompressStream, RefusesWhatItCannotDo)
{
    const auto below = vxMake<StringStream>("data");
    const auto storer = CompressStream::create(below, true);
    const auto reader = CompressStream::create(below, false);
    EXPECT_RAISES(VX_E_STREAM_CANNOT_READ, readOnce(storer, 1));
    EXPECT_RAISES(VX_E_STREAM_CANNOT_WRITE, reader->write("a", 1));
    EXPECT_RAISES(VX_E_STREAM_CANNOT_SET_SIZE, storer->setSize(1));
    EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, reader->seek(1, VX_SEEK_DIR_BEGIN));
    EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, reader->seek(0, VX_SEEK_DIR_END));
    EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, reader->seek(0, VX_SEEK_DIR_CURRENT, 7));

    // Closing the storer must leave the stream below open, as others may still be using it.
    storer->close();
    EXPECT_FALSE(storer->isOpen());
    EXPECT_TRUE(below->isOpen());
    EXPECT_RAISES(VX_E_STREAM_CLOSED, readOnce(storer, 1));
    EXPECT_RAISES(VX_E_STREAM_CLOSED, storer->write("a", 1));
}

TEST(CompressFactory, RefusesMethodsThatAreNotOffered)
{
    const auto session = vxCreateSession();
    const auto stream = vxMake<StringStream>();
    const struct {
        VX_COMPRESS_METHOD method;
        bool compress;
    } cases[] = {
        {VX_COMPRESS_METHOD_SHRINK, true},   {VX_COMPRESS_METHOD_IMPLODE, true}, {VX_COMPRESS_METHOD_LZW, true},
        {VX_COMPRESS_METHOD_CMPSC, true},    {VX_COMPRESS_METHOD_CMPSC, false},  {VX_COMPRESS_METHOD_WAVPACK, false},
        {VX_COMPRESS_METHOD_REDUCE1, false},
    };
    for (const auto& test : cases)
        EXPECT_RAISES(VX_E_INVALID_PARAMETER,
                      vxCreateCompressStreamEx(session, stream, test.compress, test.method, 0, 0))
            << test.method;

    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxCreateCompressStream(nullptr, stream, true, VXCompressMethod()));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxCreateCompressStream(session, nullptr, true, VXCompressMethod()));
    // This factory answers a method it does not offer with an empty pointer, not with an error.
    EXPECT_FALSE(vxCreateEntryExtractStream(stream, {VX_COMPRESS_METHOD_REDUCE1, 0, 0}));
}

} // namespace
