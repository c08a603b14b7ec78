/*
 * Tests file streams on real files, devices and pipes, for both kinds of reader: one through
 * stdio's buffer and one through kept blocks. Random operations are compared with a string that
 * models the file. Other tests watch the system calls a stream makes, or make them fail, to pin
 * how often it reads, seeks and syncs. The later tests follow temporary files from nameless to
 * named and check that nothing is left behind. Several tests close a stream before they look at
 * the disk, because written bytes may still be buffered.
 */
#include "FolderFixture.h"

#include "fs/Descriptor.h"
#include "fs/FileStream.h"
#include "support/OwnFileSystem.h"
#include "support/StringStream.h"
#include "support/SystemCallWatch.h"

#include <Arcavel/VXStat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <linux/seccomp.h>
#include <sys/inotify.h>
#include <sys/syscall.h>

namespace {

using FileStreamTest = FolderFixture;

VXStreamPtr openFile(VXCSTR name, VXUINT32 access, VXUINT32 create = VX_OPEN_EXISTING, VXUINT16 flags = 0)
{
    // With no place given for a status, a failure is raised; the disposition test below passes one
    // and gets an empty pointer instead.
    return vxCreateFileStream(name, access, VX_SHARE_NONE, create, nullptr, nullptr, flags);
}

/// A reader through stdio's buffer, and one through kept blocks of the file.
constexpr VXUINT16 kReaderKinds[] = {0, VX_FILE_STREAM_READ_BLOCKS};

TEST_F(FileStreamTest, OpensByDisposition)
{
    const struct {
        VXUINT32 create;
        VXUINT32 whenMissing;
        VXUINT32 whenThere;
        const char* contentLeft;
    } cases[] = {
        {VX_CREATE_NEW, VX_S_OK, VX_E_FILE_EXISTS, "old"},        {VX_CREATE_ALWAYS, VX_S_OK, VX_S_OK, ""},
        {VX_OPEN_EXISTING, VX_E_FILE_NOT_FOUND, VX_S_OK, "old"},  {VX_OPEN_ALWAYS, VX_S_OK, VX_S_OK, "old"},
        {VX_TRUNCATE_EXISTING, VX_E_FILE_NOT_FOUND, VX_S_OK, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.create);
        unlink("file");
        // Starts as a failure, so that a success has to be written by the call.
        VXUINT32 status = VX_E_FAIL;
        const bool opened = vxCreateFileStream(L"file", VX_OPEN_FOR_WRITE, VX_SHARE_NONE, test.create, &status);
        EXPECT_EQ(status, test.whenMissing);
        EXPECT_EQ(opened, status == VX_S_OK);
        m_folder.write("file", "old");
        // The stream is a temporary that is gone at the end of this statement, before the content
        // is read. VX_S_OK here means that nothing may be raised.
        EXPECT_RAISES(test.whenThere, openFile(L"file", VX_OPEN_FOR_WRITE, test.create));
        // Checked after a refusal too: failing with VX_E_FILE_EXISTS must not have emptied the
        // file.
        EXPECT_EQ(m_folder.read("file"), test.contentLeft);
    }
}

TEST_F(FileStreamTest, HonoursTheCreateFlags)
{
    // Missing folders are an error unless VX_CREATE_PATH asks for them.
    EXPECT_RAISES(VX_E_FILE_NOT_FOUND, openFile(L"a/b/file", VX_OPEN_FOR_WRITE, VX_CREATE_NEW));
    openFile(L"a/b/file", VX_OPEN_FOR_WRITE, VX_CREATE_NEW | VX_CREATE_PATH | VX_CREATE_PRIVATE);
    // The whole mode is compared, so a permission for group or others would fail as well.
    EXPECT_EQ(entry("a/b/file").st_mode, S_IFREG | 0600u);

    m_folder.run("echo kept > target && ln -s target link");
    // Following the link with this disposition would empty the target, hence the look at its
    // content.
    EXPECT_RAISES(VX_E_FILE_LINK_LOOP, openFile(L"link", VX_OPEN_FOR_WRITE, VX_CREATE_ALWAYS | VX_CREATE_NO_FOLLOW));
    EXPECT_EQ(m_folder.read("target"), "kept\n");
    // A new file is never made through a link, not even one that leads nowhere yet.
    m_folder.run("ln -s missing dangling");
    for (const VXUINT32 access : {VX_OPEN_FOR_WRITE, VX_OPEN_FOR_READ_WRITE}) {
        EXPECT_RAISES(VX_E_FILE_EXISTS, openFile(L"dangling", access, VX_CREATE_NEW | VX_CREATE_NO_FOLLOW));
        EXPECT_RAISES(VX_E_FILE_EXISTS, openFile(L"link", access, VX_CREATE_NEW));
    }
    // The refusal must also come before anything was made at the far end of the dangling link.
    EXPECT_NE(access("missing", F_OK), 0);
    EXPECT_EQ(m_folder.read("target"), "kept\n");
    const VXStreamPtr created = openFile(L"new", VX_OPEN_FOR_READ_WRITE, VX_CREATE_NEW | VX_CREATE_NO_FOLLOW);
    created->write("abc", 3);
    created->seek(1, VX_SEEK_DIR_BEGIN);
    EXPECT_EQ(readOnce(created, 5), "bc");
}

TEST_F(FileStreamTest, BehavesLikeAStringUnderRandomOperations)
{
    const VXStreamPtr stream = openFile(L"file", VX_OPEN_FOR_READ_WRITE, VX_CREATE_NEW);
    std::string model;
    size_t position = 0;
    unsigned seed = 1;
    for (unsigned step = 0; step < 5000; ++step) {
        // One draw in eight may reach 100,000 bytes, the others stay below 50, so that both
        // buffered and large transfers occur.
        const VXUINT32 amount = rand_r(&seed) % (rand_r(&seed) % 8 == 0 ? 100'000 : 50);
        switch (rand_r(&seed) % 9) {
        case 0:
        case 1:
            // A write beyond the end fills the gap with zero bytes, in the file as in the resized
            // string. A write of nothing extends neither, however far out the position is.
            model.resize(std::max(model.size(), amount == 0 ? 0 : position + amount));
            if (const std::string data = randomBytes(amount, step); stream->write(data.data(), amount) != 0)
                model.replace(position, amount, data);
            position += amount;
            break;
        case 2:
        case 3: {
            // The position may lie beyond the end, where substr would throw; the clamp turns that
            // into an empty read.
            const std::string expected = model.substr(std::min(position, model.size()), amount);
            ASSERT_TRUE(readOnce(stream, amount) == expected) << step;
            position += expected.size();
            break;
        }
        case 4:
            stream->seek(static_cast<VXINT64>(position = amount), VX_SEEK_DIR_BEGIN);
            break;
        case 5:
            position = model.size() - std::min<size_t>(amount, model.size());
            // The unsigned difference wraps and the cast makes it negative: 40 bytes before the
            // end becomes -40.
            stream->seek(static_cast<VXINT64>(position - model.size()), VX_SEEK_DIR_END);
            break;
        case 6:
            stream->setSize(amount);
            // Setting the size also moves the position to the new end.
            model.resize(position = amount);
            break;
        case 7:
            // A hop forward, as from one header to the next, which may land beyond the end.
            stream->seek(amount, VX_SEEK_DIR_CURRENT);
            position += amount;
            break;
        default:
            stream->reserve(amount % 3);
            // Reserving moves the position on and ends the file there: with 50 bytes and the
            // position at 10, reserving 2 leaves 12 bytes.
            model.resize(position += amount % 3);
        }
        ASSERT_EQ(stream->tell(), position) << step;
    }
    stream->close();
    // Compared only after closing, when all buffered bytes have been written.
    EXPECT_TRUE(m_folder.read("file") == model);
    EXPECT_RAISES(VX_E_STREAM_CLOSED, stream->tell());
}

TEST_F(FileStreamTest, ReadsAnywhereAndHopsWithinWhatItHoldsWithoutSystemCalls)
{
    const std::string model = randomBytes(300'000);
    m_folder.write("file", model);
    for (const VXUINT16 kind : kReaderKinds) {
        SCOPED_TRACE(kind);
        const VXStreamPtr stream = openFile(L"file", VX_OPEN_FOR_READ, VX_OPEN_EXISTING, kind);
        size_t position = 0;
        unsigned seed = 1;
        for (unsigned step = 0; step < 5000; ++step) {
            const size_t amount = rand_r(&seed) % (rand_r(&seed) % 8 == 0 ? 100'000 : 3'000);
            switch (rand_r(&seed) % 4) {
            case 0: // a hop back or forward, as between the entries of one folder
                // Lands at most ten bytes past the end and never below zero, since what is taken
                // off is at most the position. From 300,000 with an amount of 4000 it goes to
                // 300,010 - 2000 = 298,010, a hop back; away from the end it goes forward.
                position = std::min(position + amount, model.size() + 10) - std::min<size_t>(position, amount / 2);
                stream->seek(static_cast<VXINT64>(position), VX_SEEK_DIR_BEGIN);
                break;
            case 1:
                position = model.size() - std::min(amount, model.size());
                stream->seek(static_cast<VXINT64>(position - model.size()), VX_SEEK_DIR_END);
                break;
            default: {
                const std::string expected = model.substr(std::min(position, model.size()), amount);
                ASSERT_TRUE(readOnce(stream, static_cast<VXUINT32>(amount)) == expected) << step;
                position += expected.size();
            }
            }
            ASSERT_EQ(stream->tell(), position) << step;
        }

        // A read that meets the end empties the buffer; the bytes behind are read again.
        stream->seek(-50, VX_SEEK_DIR_END);
        EXPECT_EQ(readOnce(stream, 100), model.substr(model.size() - 50));
        stream->seek(-300, VX_SEEK_DIR_CURRENT);
        EXPECT_EQ(readOnce(stream, 100), model.substr(model.size() - 300, 100));

        // Blocks also keep what lies before the last read, and farther apart: they need no read either.
        const std::vector<size_t> places =
            kind ? std::vector<size_t>{200, 4000, 1200, 1200, 0, 70'000, 140'000, 3000, 69'990}
                 : std::vector<size_t>{200, 4000, 1200, 1200, 0};
        // Going on past what a read far from the last one took keeps the whole block.
        for (const size_t place : {70'000, 140'000, 1000}) {
            // The stdio reader holds a single stretch, so it stays at 1000 in each round. Both
            // kinds finish there, which is where the places below expect them.
            stream->seek(static_cast<VXINT64>(kind ? place : 1000), VX_SEEK_DIR_BEGIN);
            const std::string first = readOnce(stream, 500);
            EXPECT_EQ(first + readOnce(stream, 5000), model.substr(kind ? place : 1000, 5500));
        }
        constexpr long kSeekCalls[] = {SYS_lseek, SYS_read, SYS_pread64};
        int calls = 0;
        // Everything before this has filled the buffers; only the hops and reads inside the
        // supervised function are counted.
        superviseSystemCalls(
            kSeekCalls,
            [&] {
                for (const size_t place : places) {
                    stream->seek(static_cast<VXINT64>(place), VX_SEEK_DIR_BEGIN);
                    EXPECT_EQ(readOnce(stream, 100), model.substr(place, 100));
                }
            },
            [&](const seccomp_data& call) {
                // For blocks a seek or either kind of read counts; for stdio only a seek does.
                calls += kind || call.nr == SYS_lseek;
                // The returned value is the error that the call fails with; 0 lets it through.
                return 0;
            });
        EXPECT_EQ(calls, 0);
    }
}

/// The size of each read that the file system is asked for while `work` runs.
std::vector<std::size_t> positionedReadsOf(const std::function<void()>& work)
{
    constexpr long kReads[] = {SYS_pread64, SYS_read};
    std::vector<std::size_t> sizes;
    superviseSystemCalls(kReads, work, [&](const seccomp_data& call) {
        // The third argument of pread64 is the number of bytes. A plain read is noted with a size
        // that no expectation contains, so it shows up as a mismatch.
        sizes.push_back(call.nr == SYS_pread64 ? call.args[2] : SIZE_MAX);
        return 0;
    });
    return sizes;
}

TEST_F(FileStreamTest, BlocksGiveWayToShortReadsWhereNoReadComesBack)
{
    // The expectations below rest on this being the size that the stream reads a block in.
    constexpr std::size_t kBlock = 64 * 1024;
    const std::string model = randomBytes(40 * kBlock);
    m_folder.write("file", model);
    const VXStreamPtr stream = openFile(L"file", VX_OPEN_FOR_READ, VX_OPEN_EXISTING, VX_FILE_STREAM_READ_BLOCKS);
    const auto readAt = [&](std::size_t place, VXUINT32 amount) {
        stream->seek(static_cast<VXINT64>(place), VX_SEEK_DIR_BEGIN);
        EXPECT_EQ(readOnce(stream, amount), model.substr(place, amount)) << place;
    };
    // A copy of an entry reads its header twice.
    const auto entryAt = [&](std::size_t place, VXUINT32 size) {
        // Reading the same header again is served from what the first read took, and must not pass
        // for a reason to go on reading whole blocks.
        readAt(place, 30);
        readAt(place, 30);
        EXPECT_EQ(readOnce(stream, size - 30), model.substr(place + 30, size - 30)) << place;
    };

    // Small entries all over the file: once the first block has found no read come back, one short read each.
    std::vector<std::size_t> places;
    // 17 and 40 share no factor, so thirty steps visit thirty different blocks: 17, 34, 11 and so
    // on. Offsets reach 3000 at most, so an entry of 180 bytes never runs into the next block.
    for (std::size_t step = 1; step <= 30; ++step)
        places.push_back((step * 17 % 40) * kBlock + 100 * step);
    std::vector<std::size_t> reads = positionedReadsOf([&] {
        for (const std::size_t place : places)
            entryAt(place, 180);
    });
    std::vector<std::size_t> expected(places.size(), 4096);
    // The first entry is read as a whole block, because nothing is known yet about how the file is
    // visited.
    expected.front() = kBlock;
    EXPECT_EQ(reads, expected);

    // A larger read goes straight to the caller's buffer, with no more than it asked for; one that goes on past a
    // window takes the whole block, as reading in order does.
    EXPECT_EQ(positionedReadsOf([&] { readAt(20 * kBlock + 5, 10'000); }), std::vector<std::size_t>{10'000});
    // The first read takes a window of 4096 bytes. The second starts inside it but runs beyond, so
    // the whole block is fetched. The third, at 50,000, lies in that block and needs no read,
    // which leaves two in all.
    EXPECT_EQ(positionedReadsOf([&] {
                  readAt(29 * kBlock + 10, 100);
                  readAt(29 * kBlock + 110, 8000);
                  readAt(29 * kBlock + 50'000, 100);
              }),
              (std::vector<std::size_t>{4096, kBlock}));

    // Entries close together, visited out of order, come back to what is kept: blocks pay again.
    std::vector<std::size_t> dense;
    // 37 and 100 share no factor, so each of the hundred entries is visited once, out of order.
    // All of them lie within the first 12,000 bytes of one block.
    for (std::size_t entry = 0; entry < 100; ++entry)
        dense.push_back(35 * kBlock + (entry * 37 % 100) * 120);
    reads = positionedReadsOf([&] {
        for (const std::size_t place : dense)
            entryAt(place, 120);
    });
    // A few short reads are allowed until enough of them have come back to the same place.
    EXPECT_LE(reads.size(), 6u);
    // A place not visited before now costs a whole block again, which shows that the reader has
    // changed back.
    EXPECT_EQ(positionedReadsOf([&] { entryAt(0, 120); }), std::vector<std::size_t>{kBlock});
    // Both blocks must still be held: the dense one, and the one at the start, which also covers
    // 30,000.
    EXPECT_EQ(positionedReadsOf([&] {
                  for (const std::size_t place : dense)
                      entryAt(place, 120);
                  entryAt(30'000, 120);
              }),
              std::vector<std::size_t>{});
}

TEST_F(FileStreamTest, BlocksSeeWhatAGrowingFileGained)
{
    const std::string model = randomBytes(100'000);
    m_folder.write("file", model.substr(0, 70'000));
    const VXStreamPtr stream = openFile(L"file", VX_OPEN_FOR_READ, VX_OPEN_EXISTING, VX_FILE_STREAM_READ_BLOCKS);
    EXPECT_EQ(readOnce(stream, 1000), model.substr(0, 1000));
    stream->seek(69'000, VX_SEEK_DIR_BEGIN);
    // Only 1000 of the 2000 bytes exist yet, so the block that is kept ends short, at 70,000.
    EXPECT_EQ(readOnce(stream, 2000), model.substr(69'000, 1000));
    EXPECT_TRUE(stream->getStat() & VX_STREAM_EOF);
    m_folder.write("file", model);
    stream->seek(69'500, VX_SEEK_DIR_BEGIN);
    // Seeking clears the end mark, since the file may have grown in the meantime.
    EXPECT_FALSE(stream->getStat() & VX_STREAM_EOF);
    // The first 500 bytes lie in the short block and the other 30,000 were added later. Taking the
    // short block for the end of the file would lose them.
    EXPECT_EQ(readOnce(stream, 40'000), model.substr(69'500, 30'500));
}

TEST_F(FileStreamTest, RefusesPositionsThatDoNotExist)
{
    m_folder.write("file", "abc");
    for (const VXUINT16 kind : kReaderKinds) {
        SCOPED_TRACE(kind);
        const VXStreamPtr stream = openFile(L"file", VX_OPEN_FOR_READ, VX_OPEN_EXISTING, kind);
        // Puts the position at 1, so that going back by 2 would lead to -1.
        EXPECT_EQ(readOnce(stream, 1), "a");
        EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, stream->seek(-2, VX_SEEK_DIR_CURRENT));
        EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, stream->seek(-4, VX_SEEK_DIR_END));
        EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, stream->seek(0, VX_SEEK_DIR_BEGIN, 1));
        // The refused seeks must not have moved the position.
        EXPECT_EQ(readOnce(stream, 5), "bc");
        EXPECT_NE(statusOf([&] { stream->setSize(1); }), VX_S_OK);
    }
}

TEST_F(FileStreamTest, AFailedReadIsNotTheEndOfTheFile)
{
    for (const VXUINT16 kind : kReaderKinds) {
        SCOPED_TRACE(kind);
        // Nothing is mapped at address 0 of the process, so the read fails although the file could
        // be opened.
        EXPECT_RAISES(VX_E_FILE_CANNOT_READ,
                      readOnce(openFile(L"/proc/self/mem", VX_OPEN_FOR_READ, VX_OPEN_EXISTING, kind), 16));
        // A folder can be opened for reading too, and only the read itself fails.
        EXPECT_RAISES(VX_E_FILE_CANNOT_READ, readOnce(openFile(L".", VX_OPEN_FOR_READ, VX_OPEN_EXISTING, kind), 16));
    }
    // A file that cannot be read by position is read as it comes.
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    const Descriptor writeEnd(ends[1]);
    // Written before the stream reads, as reading an empty pipe would wait.
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    // Opening this path gives the reader a descriptor of its own on the pipe, so the first one can
    // be closed before reading.
    const std::string piped = "/proc/self/fd/" + std::to_string(ends[0]);
    const VXStreamPtr reader =
        openFile(VXString(piped), VX_OPEN_FOR_READ, VX_OPEN_EXISTING, VX_FILE_STREAM_READ_BLOCKS);
    close(ends[0]);
    EXPECT_EQ(readOnce(reader, 3), "abc");
}

TEST_F(FileStreamTest, AFullDiskIsNeverMissed)
{
    const auto withPendingByte = [] {
        // Writing to this device always fails for lack of space. A single byte stays in the
        // buffer, so write itself succeeds and the error can appear only later.
        const VXStreamPtr stream = openFile(L"/dev/full", VX_OPEN_FOR_WRITE);
        stream->write("x", 1);
        return stream;
    };
    // Dropping the stream without closing it raises nothing; whoever needs to know has to flush or
    // close.
    EXPECT_RAISES(VX_S_OK, withPendingByte());
    EXPECT_RAISES(VX_E_FILE_DISK_FULL, withPendingByte()->flush());
    EXPECT_RAISES(VX_E_FILE_DISK_FULL, withPendingByte()->close());

    const VXStreamPtr stream = withPendingByte();
    // A megabyte does not fit the buffer, so here the write itself meets the device.
    const std::string large(1 << 20, 'x');
    EXPECT_RAISES(VX_E_FILE_DISK_FULL, stream->write(large.data(), large.size()));
    EXPECT_RAISES(VX_E_FILE_DISK_FULL, stream->close());
    // A close that fails still leaves the stream closed.
    EXPECT_FALSE(stream->isOpen());

    FILE* handle = fopen("/dev/full", "w");
    const VXStreamPtr borrowed = vxCreateFileStreamFromHandle(handle, VX_FILE_STREAM_NO_CLOSE);
    borrowed->write("x", 1);
    EXPECT_RAISES(VX_E_FILE_DISK_FULL, borrowed->flush());
    // Closing a borrowed handle still has to report the lost byte, although the handle stays open
    // for its owner to close.
    EXPECT_RAISES(VX_E_FILE_DISK_FULL, borrowed->close());
    fclose(handle);
}

TEST_F(FileStreamTest, ReportsWhatItCanDo)
{
    m_folder.write("file", "abc");
    for (const VXUINT16 kind : kReaderKinds) {
        const VXStreamPtr reader = openFile(L"file", VX_OPEN_FOR_READ, VX_OPEN_EXISTING, kind);
        // Both kinds of reader must report the same abilities, so that callers cannot tell them
        // apart by these.
        EXPECT_EQ(reader->getStat(), 0x21Au);
        // Asks for one byte more than there is; reading just the three would not have to meet the
        // end.
        readOnce(reader, 4);
        EXPECT_EQ(reader->getStat(), 0x21Au | VX_STREAM_EOF);
    }
    EXPECT_EQ(openFile(L"file", VX_OPEN_FOR_WRITE)->getStat(), 0x05Cu);
    EXPECT_EQ(vxCreateFileStream(L"file", VX_OPEN_FOR_READ_WRITE, VX_SHARE_READ, VX_OPEN_EXISTING)->getStat(), 0x35Eu);
    // In append mode each write goes to the end wherever the position is, so the stream must not
    // offer seeking.
    EXPECT_FALSE(vxCreateFileStreamFromHandle(fopen("file", "a"), 0)->getStat() & VX_STREAM_SEEK);

    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    const Descriptor readEnd(ends[0]);
    const VXStreamPtr piped = vxCreateFileStreamFromHandle(fdopen(ends[1], "w"), 0);
    piped->write("abc", 3);
    EXPECT_FALSE(piped->getStat() & (VX_STREAM_SEEK | VX_STREAM_REWIND));
    // A pipe has no position to ask for, so the stream has to count what it wrote.
    EXPECT_EQ(piped->tell(), 3u);
    EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, piped->seek(0, VX_SEEK_DIR_BEGIN));
    // A stream that cannot be cloned gives an empty pointer and raises nothing.
    EXPECT_FALSE(piped->clone());
    // The read below asks for nine bytes and would wait for more than three while the writing end
    // is open.
    piped->close();

    EXPECT_EQ(readOnce(vxCreateFileStreamFromDescriptor(ends[0], VX_FILE_STREAM_NO_CLOSE, 0, 0, "r"), 9), "abc");
    // The temporary stream is gone by now and must have left the descriptor open; readEnd closes
    // it at the end of the test.
    EXPECT_NE(fcntl(ends[0], F_GETFD), -1);
}

TEST_F(FileStreamTest, StatusAndClonesSeeBufferedBytes)
{
    const VXStreamPtr stream = openFile(L"file", VX_OPEN_FOR_READ_WRITE, VX_CREATE_NEW);
    stream->write("abc", 3);
    VXStat stat;
    VXExtraStat::Info info;
    vx_qi<VXExtraStat>(stream)->getExtraStat(&stat, &info);
    // The three bytes may still be in the buffer and have to count all the same.
    EXPECT_EQ(stat.getSize(), 3u);
    EXPECT_EQ(stat.getName().c_str(), absolute(L"file"));
    EXPECT_EQ(info.inode, entry("file").st_ino);

    stream->write("def", 3);
    const VXStreamPtr clone = stream->clone();
    // A clone starts at the position of its original, here 6, so going back by 4 leaves "cdef" to
    // read.
    clone->seek(-4, VX_SEEK_DIR_CURRENT);
    EXPECT_EQ(readOnce(clone, 9), "cdef");

    // Left in the buffer on purpose: if it were written only at the close, after the date was set,
    // the system would put the current time in its place.
    stream->write("ghi", 3);
    stat.setModifyDate(VXDate(1'000'000));
    vx_qi<FileStream>(stream)->setFileStat(stat, 0);
    stream->close();
    EXPECT_EQ(entry("file").st_mtime, 1'000'000);
}

TEST_F(FileStreamTest, TemporaryFilesLieWhereAskedAndVanish)
{
    m_folder.run("mkdir d");
    const Descriptor created(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(inotify_add_watch(created.get(), m_folder.path("d").c_str(), IN_CREATE), 0);
    {
        const VXStreamPtr temp = vxCreateTempFileStream(L"d");
        // It never had a name: a run killed while it had one would have left it behind.
        std::array<char, 4096> events{};
        // The watch does not block, so -1 means that no file was created by name in the folder.
        // The sibling below does have a name and may only be made after this check.
        EXPECT_EQ(read(created.get(), events.data(), events.size()), -1);
        const VXStreamPtr sibling = FileStream::createSibling(L"d/archive", nullptr, VX_FILE_STREAM_DELETE_ON_CLOSE);
        // The one file counted is the sibling; the temporary file does not show up in the folder.
        EXPECT_EQ(m_folder.run("find d -type f -perm 600 | wc -l"), "1\n");
        // The temporary file has lost its name already, so that a killed run cannot leave it behind; it still lies
        // in the folder asked for, and a clone still reads what it holds.
        EXPECT_EQ(m_folder.countUnnamedOpenFiles("d"), 1);
        temp->write("spilled", 7);
        const VXStreamPtr clone = temp->clone();
        ASSERT_TRUE(clone);
        // The clone takes over the position, so it has to go back before it can read.
        EXPECT_EQ(clone->tell(), 7u);
        clone->seek(0, VX_SEEK_DIR_BEGIN);
        EXPECT_EQ(readOnce(clone, 9), "spilled");
    }
    // Stream, clone and sibling ended with the block above, so neither open nor named files may
    // remain.
    EXPECT_EQ(m_folder.countUnnamedOpenFiles("d"), 0);
    EXPECT_EQ(m_folder.run("ls d"), "");
    EXPECT_RAISES(VX_E_FILE_NOT_FOUND, FileStream::createSibling(L"missing/archive"));
}

TEST_F(FileStreamTest, ATemporaryFileToBeKeptHasANameOnlyOnceItTakesOne)
{
    m_folder.run("mkdir d");
    const VXStreamPtr temp = FileStream::createTemp(L"d");
    temp->write("archive", 7);
    EXPECT_EQ(m_folder.run("ls d"), "");
    EXPECT_EQ(m_folder.countUnnamedOpenFiles("d"), 1);
    const VXStreamPtr clone = temp->clone();
    ASSERT_TRUE(clone);
    clone->seek(0, VX_SEEK_DIR_BEGIN);
    EXPECT_EQ(readOnce(clone, 9), "archive");

    vx_qi<FileStream>(temp)->takeName();
    const std::string name = vxNarrow(vx_qi<VXFileStream>(temp)->getFileName());
    // The name starts with "d/", which ls does not print.
    EXPECT_EQ(m_folder.run("ls d"), name.substr(2) + "\n");
    temp->close();
    EXPECT_EQ(m_folder.read(name), "archive");
    // Taking a name must not widen the permissions.
    EXPECT_EQ(entry(name.c_str()).st_mode, S_IFREG | 0600u);
}

TEST_F(FileStreamTest, ATemporaryFileThatGoesOnCloseNeverHasAName)
{
    // Not for a moment: a kill between making a name and removing it would leave the file.
    m_folder.run("mkdir d");
    const Descriptor watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    // Deletions are watched as well, so a name that was made and removed at once would still leave
    // an event.
    ASSERT_GE(inotify_add_watch(watch.get(), "d", IN_CREATE | IN_DELETE), 0);
    const VXStreamPtr temp = FileStream::createTemp(L"d", nullptr, VX_FILE_STREAM_DELETE_ON_CLOSE);
    temp->write("spilled", 7);
    // For a file that goes on close this has to do nothing.
    vx_qi<FileStream>(temp)->takeName();
    std::array<char, 4096> events{};
    EXPECT_EQ(read(watch.get(), events.data(), events.size()), -1);
    EXPECT_EQ(m_folder.countUnnamedOpenFiles("d"), 1);
    const VXStreamPtr clone = temp->clone();
    ASSERT_TRUE(clone);
    clone->seek(0, VX_SEEK_DIR_BEGIN);
    EXPECT_EQ(readOnce(clone, 9), "spilled");
}

TEST_F(FileStreamTest, ATemporaryFileTakesANameOnlyOnTheSameFileSystemAndOnlyAFreeOne)
{
    m_folder.run("mkdir d e other; echo old >e/taken");
    const VXStreamPtr temp = FileStream::createTemp(L"d");
    auto& file = *vx_qi<FileStream>(temp);
    temp->write("archive", 7);
    const std::optional<std::string> elsewhere = inFileSystemOfItsOwn(m_folder.path("other"), "1m", [&] {
        // Both ways of taking a name return an error number, and the listing shows that neither
        // left anything behind. A file cannot be linked into another file system, hence EXDEV
        // twice and then an empty listing.
        return std::to_string(file.takeNameIn("other")) + " " + std::to_string(file.takeName(L"other/archive")) + " " +
               m_folder.run("ls -A other");
    });
    // Empty where no such file system can be set up; the remaining checks run all the same.
    if (elsewhere) {
        EXPECT_EQ(*elsewhere, std::to_string(EXDEV) + " " + std::to_string(EXDEV) + " ");
    }
    // An existing file is not replaced, and the stream stays nameless, so it can try another name.
    EXPECT_EQ(file.takeName(L"e/taken"), EEXIST);
    ASSERT_TRUE(file.nameless());
    // Before it has a name, it tells its size and mode through the open file, with what is still buffered.
    EXPECT_EQ(file.status().st_size, 7);
    EXPECT_EQ(file.status().st_mode, S_IFREG | 0600u);

    // The folder need not be the one the file was created in, as long as both are on one file
    // system.
    EXPECT_EQ(file.takeNameIn("e"), 0);
    EXPECT_FALSE(file.nameless());
    const std::string name = vxNarrow(file.getFileName());
    // The chosen name is expected before "taken", as ls sorts its output. The other two folders
    // must be empty.
    EXPECT_EQ(m_folder.run("ls d; ls e; ls other"), name.substr(2) + "\ntaken\n");
    temp->close();
    EXPECT_EQ(m_folder.read(name), "archive");
    EXPECT_EQ(m_folder.read("e/taken"), "old\n");
    // Skipping comes last, so that everything that could be checked has been.
    if (!elsewhere)
        GTEST_SKIP() << "no file system of the test's own can be made here, to take a name on";
}

TEST_F(FileStreamTest, AFailedSyncWhileASiblingIsWrittenFailsItsClose)
{
    // Enough for the sibling to be synced in the background on the way; the kernel reports such a failure only once,
    // to that sync, so the final sync would no longer see it.
    const std::vector<char> chunk(64 * 1024, 'x');
    // 160 chunks of 64 KiB make 10 MiB.
    constexpr int kChunks = 160;
    constexpr long kSyncCalls[] = {SYS_fdatasync, SYS_fsync};
    // The round with 0 is the control: the same writing with syncs that succeed must close without
    // an error.
    for (const int failure : {0, EIO}) {
        SCOPED_TRACE(failure);
        int syncs = 0;
        superviseSystemCalls(
            kSyncCalls,
            [&] {
                const VXStreamPtr sibling =
                    FileStream::createSibling(L"archive", nullptr, VX_FILE_STREAM_DELETE_ON_CLOSE);
                for (int count = 0; count < kChunks; ++count)
                    sibling->write(chunk.data(), chunk.size());
                EXPECT_RAISES(failure ? VX_E_FILE_CANNOT_WRITE : VX_S_OK, sibling->close());
            },
            [&](const seccomp_data&) {
                ++syncs;
                return failure;
            });
        // Shows that a sync did take place; without one the failing round would have had nothing
        // to report.
        EXPECT_GE(syncs, 1);
    }
    // The sibling is removed on close even when the close fails.
    EXPECT_EQ(m_folder.run("ls"), "");
}

} // namespace
