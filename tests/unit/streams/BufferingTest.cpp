/*
 * Checks the streams that buffer, limit or hash another stream, mostly by laying one over a
 * StringStream whose delivery size and capacity the test sets. Reads, writes and seeks go through
 * the outer stream, and the test compares what that stream reports with the bytes that reached the
 * string. The signature search runs on a plain block of bytes. TempBufferStream works in a folder
 * of its own, where a listing and a count of unnamed open files show where its data lives.
 */
#include "streams/BufferUtil.h"
#include "streams/BufferWindowStream.h"
#include "streams/BufferedStream.h"
#include "streams/HashStream.h"
#include "streams/SubStream.h"
#include "streams/TempBufferStream.h"
#include "support/StringStream.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXStat.h>

#include <functional>

TEST(FilteredStreams, ReadTheSameWhetherTheSourceGivesOneByteOrAll)
{
    const std::string data = randomBytes(10'000);
    const std::pair<std::function<VXStreamPtr(VXStream*)>, std::string> filters[] = {
        {[](VXStream* source) { return BufferedStream::create(source, 100); }, data},
        {[](VXStream* source) { return SubStream::create(source, 6'000); }, data.substr(0, 6'000)},
        {[](VXStream* source) { return HashStream::create(nullptr, source, VX_HASH_ALG_CRC32); }, data},
    };
    for (const auto& [filter, expected] : filters) {
        // With a delivery of 1, a request for 777 bytes meets many short reads, and none of them
        // may pass for the end.
        for (const VXUINT32 delivered : {1U, VXUINT32_MAX}) {
            for (const VXUINT32 asked : {1, 777, 65'536}) {
                const VXStreamPtr stream = filter(vxMake<StringStream>(data, delivered));
                EXPECT_EQ(readToEnd(stream, asked), expected) << delivered << ' ' << asked;
                EXPECT_TRUE(stream->getStat() & VX_STREAM_EOF) << delivered << ' ' << asked;
            }
        }
    }
}

TEST(BufferedStream, PositionsDiscountTheReadAhead)
{
    const auto source = vxMake<StringStream>("0123456789");
    const BufferedStreamPtr stream = BufferedStream::create(source, 100);
    EXPECT_EQ(readOnce(stream, 3), "012");
    EXPECT_EQ(stringOf({stream->getBuffer(), stream->getBufferCurrent()}), "012");
    EXPECT_EQ(stream->tell(), 3U);
    // The buffer has room for all 10 bytes of the source, but seven of them are still to be handed
    // out, so this is not the end.
    EXPECT_FALSE(stream->getStat() & VX_STREAM_EOF);
    EXPECT_EQ(stream->seek(2, VX_SEEK_DIR_CURRENT), 5U);

    // The write has to land at 5, wherever reading ahead left the source, and the next read has to
    // go on at 7.
    writeInSteps(stream, "ab");
    EXPECT_EQ(stream->tell(), 7U);
    source->maxRead = 1;
    EXPECT_EQ(readOnce(stream, 9), "789");
    EXPECT_TRUE(stream->getStat() & VX_STREAM_EOF);
    EXPECT_EQ(source->data, "01234ab789");
}

TEST(BufferedStream, WritesWholeBuffersAndFlushesBeforeResizing)
{
    const auto target = vxMake<StringStream>();
    const VXStreamPtr stream = BufferedStream::create(target, 4);
    writeInSteps(stream, "01234567", 3);
    // The last four bytes fill the buffer exactly and stay there until something forces them out.
    EXPECT_EQ(target->data, "0123");
    // The pending 4567 must reach the target before the cut to 6. Written afterwards, it would
    // bring back the bytes just removed.
    stream->setSize(6);
    writeInSteps(stream, "x");
    stream->close();
    EXPECT_EQ(target->data, "012345x");
    EXPECT_RAISES(VX_E_STREAM_CLOSED, writeInSteps(stream, "y"));
}

TEST(BufferedStream, KeepsWhatAFullTargetRefused)
{
    const auto target = vxMake<StringStream>();
    target->capacity = 2;
    const VXStreamPtr stream = BufferedStream::create(target, 100);
    writeInSteps(stream, "abcde");
    // The target takes ab and refuses the rest. The stream keeps cde, so the second close
    // completes the text without repeating anything.
    EXPECT_RAISES(VX_E_STREAM_FULL, stream->close());
    target->capacity = 5;
    stream->close();
    EXPECT_EQ(target->data, "abcde");
}

TEST(BufferWindowStream, StepsBackAsFarAsTheWindowReaches)
{
    const std::string data = randomBytes(10'000);
    for (const VXUINT32 step : {1, 777, 6000}) {
        const VXStreamPtr stream = BufferWindowStream::create(vxMake<StringStream>(data, step), 4096);
        EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, stream->seek(-1, VX_SEEK_DIR_CURRENT));
        // Seeking forward reads through the data, so the window of 4096 then covers 1904 to 6000.
        // From 3000, a step of -1097 would reach 1903, one byte too far. The refused seek leaves
        // the position alone, as the next one shows by arriving at 1904.
        EXPECT_EQ(stream->seek(6000, VX_SEEK_DIR_CURRENT), 6000U);
        EXPECT_EQ(stream->seek(-3000, VX_SEEK_DIR_CURRENT), 3000U);
        EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, stream->seek(-1097, VX_SEEK_DIR_CURRENT));
        EXPECT_EQ(stream->seek(-1096, VX_SEEK_DIR_CURRENT), 1904U);
        EXPECT_EQ(readToEnd(stream, 3001), data.substr(1904));

        // The data was read up to 10,000, which moves the start of the window to 5904.
        EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, stream->seek(0, VX_SEEK_DIR_BEGIN));
        EXPECT_EQ(stream->seek(-4096, VX_SEEK_DIR_END), 5904U);
        EXPECT_EQ(readToEnd(stream), data.substr(5904));
    }
}

TEST(BufferUtil, FindsSignaturesUpToBothEdges)
{
    // The signature stands at 0 and at 5. The lone 50 between them is a false start that the
    // search must get over. The flag selects little-endian order, so 0x06054B50 with true and
    // 0x504B0506 with false mean the same bytes.
    const std::string text = fromHex("504b0506 50 504b0506");
    const LPCBYTE block = bytesOf(text).data();
    EXPECT_EQ(BufferUtil::findSignature(block, 9, 0x06054B50, true), block);
    EXPECT_EQ(BufferUtil::findSignature(block + 1, 8, 0x504B0506, false), block + 5);
    EXPECT_EQ(BufferUtil::findLastSignature(block, 9, 0x06054B50, true), block + 5);
    EXPECT_EQ(BufferUtil::findLastSignature(block, 8, 0x504B0506, false), block);
    EXPECT_EQ(BufferUtil::findSignature(block + 1, 7, 0x06054B50, true), nullptr);
    EXPECT_EQ(BufferUtil::findLastSignature(block, 3, 0x06054B50, true), nullptr);
}

TEST(SubStream, StaysWithinItsStretch)
{
    const auto whole = vxMake<StringStream>("0123456789");
    // The stretch starts where the source stands at creation, so position 0 of the part is 3 in
    // the whole.
    whole->position = 3;
    const VXStreamPtr part = SubStream::create(whole, 4);
    EXPECT_EQ(readToEnd(part), "3456");
    VXStat stat;
    EXPECT_TRUE(part->getStat(&stat) & VX_STREAM_EOF);
    EXPECT_EQ(stat.getSize(), 4U);

    EXPECT_EQ(part->seek(-2, VX_SEEK_DIR_END), 2U);
    // Only two bytes are left in the stretch, so the write returns a short count and 789 behind it
    // survives.
    EXPECT_EQ(writeInSteps(part, "abcd"), 2U);
    EXPECT_EQ(whole->data, "01234ab789");
    for (const VXINT64 outside : {5, -1}) {
        part->seek(outside, VX_SEEK_DIR_BEGIN);
        EXPECT_EQ(readToEnd(part), "");
    }

    part->seek(1, VX_SEEK_DIR_BEGIN);
    // The copy takes over both the position, 1, and the start of the stretch, as its seek to 0
    // shows.
    const VXStreamPtr twin = part->clone();
    EXPECT_EQ(readToEnd(twin), "4ab");
    twin->seek(0, VX_SEEK_DIR_BEGIN);
    EXPECT_EQ(readOnce(twin, 1), "3");

    part->setSize(2);
    // A size of 2 cuts the whole to 3 + 2 = 5 bytes.
    EXPECT_EQ(whole->data, "01234");
    whole->capacity = 6;
    EXPECT_RAISES(VX_E_STREAM_FULL, writeInSteps(part, "xy"));
}

TEST(TempBufferStream, MovesToAFileAndBack)
{
    const TempFolder folder;
    VXStreamPtr stream = TempBufferStream::create(folder.widePath(), 10);
    EXPECT_FALSE(stream->isOpen());
    writeInSteps(stream, "0123456789");
    // A seek beyond the end from the beginning stops at the end, while the other two origins
    // raise.
    EXPECT_EQ(stream->seek(99, VX_SEEK_DIR_BEGIN), 10U);
    EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, stream->seek(1, VX_SEEK_DIR_END));
    EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, stream->seek(-11, VX_SEEK_DIR_CURRENT));
    EXPECT_EQ(folder.run("ls -A"), "");

    stream->seek(-2, VX_SEEK_DIR_END);
    // Two bytes overwrite 89 and two extend the data to 12, past the limit of 10, which moves it
    // to a file.
    writeInSteps(stream, "abcd");
    stream->seek(1, VX_SEEK_DIR_BEGIN);
    VXStat stat;
    stream->getStat(&stat);
    EXPECT_EQ(stat.getSize(), 12U);
    EXPECT_EQ(readToEnd(stream), "1234567abcd");
    // The file has no name, so that a killed run leaves nothing behind.
    EXPECT_EQ(folder.run("ls -A"), "");
    EXPECT_EQ(folder.countUnnamedOpenFiles(), 1);

    // A closed stream can be filled again from empty: the 5 bytes of the first text fit the limit,
    // the 11 of the second do not.
    for (const char* next : {"short", "spills over"}) {
        stream->close();
        writeInSteps(stream, next, 3);
        stream->seek(0, VX_SEEK_DIR_BEGIN);
        EXPECT_EQ(readToEnd(stream), next);
    }
    stream.release();
    EXPECT_EQ(folder.run("ls -A"), "");
    EXPECT_EQ(folder.countUnnamedOpenFiles(), 0);
}
