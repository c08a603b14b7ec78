/*
 * Checks the streams over bare descriptors, using pipes, socket pairs and a device that refuses
 * all data. One end is driven through the stream and the other by a second stream or left silent.
 * The last argument of both create functions decides whether closing the stream also closes the
 * descriptor, and the tests probe the descriptor afterwards to see it.
 */
#include "streams/BlockStream.h"
#include "streams/SelectStream.h"
#include "support/StringStream.h"
#include "support/Testing.h"

#include <Arcavel/VXFileException.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

std::pair<int, int> makePipe(int flags = 0)
{
    int ends[2];
    EXPECT_EQ(pipe2(ends, flags), 0);
    return {ends[0], ends[1]};
}

VXStreamPtr pipeStream(int descriptor)
{
    return SelectStream::create(descriptor, 0, false, true, true);
}

bool isOpenDescriptor(int descriptor)
{
    return fcntl(descriptor, F_GETFD) != -1;
}

} // namespace

TEST(SelectStream, WaitsForANonBlockingPipe)
{
    const auto [in, out] = makePipe(O_NONBLOCK);
    const std::string data = randomBytes(1'000'000);
    // A million bytes exceed what a pipe holds by default, so both sides have to wait for each
    // other. The temporary stream closes the write end when the thread is done, without which
    // readToEnd would not finish.
    const std::jthread writer([&data, out = out] { writeInSteps(pipeStream(out), data); });

    const VXStreamPtr reader = pipeStream(in);
    EXPECT_EQ(readOnce(reader, 10), data.substr(0, 10));
    EXPECT_EQ(reader->tell(), 10U);
    EXPECT_EQ(readToEnd(reader, 9000), data.substr(10));
    EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, reader->seek(0, VX_SEEK_DIR_BEGIN));
}

TEST(SelectStream, TimesOutAndClosesOnlyWhatItOwns)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const VXStreamPtr socket = SelectStream::create(ends[0], 1, true, false, true);
    EXPECT_RAISES(VX_E_FILE_TIMEOUT, readOnce(socket, 1));
    socket->close();
    EXPECT_FALSE(isOpenDescriptor(ends[0]));
    EXPECT_RAISES(VX_E_STREAM_CLOSED, readOnce(socket, 1));

    SelectStream::create(ends[1], 0, true, false, false)->close();
    // This close succeeds only because the stream left the descriptor open.
    EXPECT_EQ(close(ends[1]), 0);
}

TEST(SelectStream, WaitsOnADescriptorBeyondTheReachOfSelect)
{
    constexpr int kHigh = FD_SETSIZE + 5;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit before = limit;
    // The limit is one more than the highest descriptor allowed, hence kHigh + 1. The hard limit
    // moves only if the soft one would pass it.
    limit.rlim_cur = std::max(limit.rlim_cur, rlim_t{kHigh + 1});
    limit.rlim_max = std::max(limit.rlim_max, limit.rlim_cur);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0) << "the descriptor cannot be had";

    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ASSERT_EQ(dup2(ends[0], kHigh), kHigh);
    close(ends[0]);
    const VXStreamPtr socket = SelectStream::create(kHigh, 1, true, false, true);
    EXPECT_EQ(writeInSteps(SelectStream::create(ends[1], 1, true, false, false), "x"), 1U);
    EXPECT_EQ(readOnce(socket, 1), "x");
    // The other end is still open, so silence is a timeout and not the end of the data.
    EXPECT_RAISES(VX_E_FILE_TIMEOUT, readOnce(socket, 1));
    socket->close();
    EXPECT_FALSE(isOpenDescriptor(kHigh));
    close(ends[1]);
    setrlimit(RLIMIT_NOFILE, &before);
}

TEST(BlockStream, PadsTheLastBlockAndNeverOverrunsAReader)
{
    const auto [in, out] = makePipe();
    const std::string data = randomBytes(3000);
    const VXStreamPtr writer = BlockStream::create(out, 512, 0, true);
    writeInSteps(writer, data, 1300);
    EXPECT_EQ(writer->tell(), 3000U);
    writer->close();

    const VXStreamPtr reader = BlockStream::create(in, 512, 0, true);
    EXPECT_EQ(readOnce(reader, 100), data.substr(0, 100));
    EXPECT_EQ(reader->tell(), 100U);
    EXPECT_EQ(readOnce(reader, 1024), data.substr(100, 1024));
    // Five blocks hold 2560 of the 3000 bytes. The remaining 440 are padded with 72 zeros to a
    // sixth block, which the reader cannot tell from data.
    EXPECT_EQ(readToEnd(reader), data.substr(1124) + std::string(72, '\0'));
}

TEST(BlockStream, FailureOfTheLastBlockIsReportedByCloseOnly)
{
    const int full = open("/dev/full", O_WRONLY);
    const VXStreamPtr stream = BlockStream::create(full, 512, 0, false);
    // One byte does not fill a block, so nothing reaches the device before close.
    writeInSteps(stream, "x");
    EXPECT_RAISES(vxLookupError(ENOSPC), stream->close());

    // Here the destructor writes the block and must swallow the error, but still close the
    // descriptor.
    writeInSteps(BlockStream::create(full, 512, 0, true), "x");
    EXPECT_FALSE(isOpenDescriptor(full));
}
