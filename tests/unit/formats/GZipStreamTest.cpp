// The gzip member stream reads ahead on a thread of its own over a stream that can seek, and in place over one that
// cannot: the reader must not be able to tell the two apart, whatever the data and the size of its reads.

#include "formats/gzip/GZipArchiveItem.h"
#include "formats/gzip/GZipMemberStream.h"
#include "support/StringStream.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXStat.h>

#include <functional>

namespace {

/// Hands on only the reads of a stream, as a pipe would.
class ForwardOnly final : public VXStream {
public:
    explicit ForwardOnly(VXStream* inner) : m_inner(inner) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override { return m_inner->read(buffer, size); }
    VXUINT32 write(const void*, VXUINT32) override { vxRaise(VX_E_STREAM_CANNOT_WRITE); }
    void flush() override {}
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32) override
    {
        VX_RAISE_IF(offset != 0 || origin != VX_SEEK_DIR_CURRENT, VX_E_STREAM_CANNOT_SEEK);
        return m_inner->tell();
    }
    VXBOOL isOpen() override { return m_inner->isOpen(); }
    VXStreamPtr clone() override { return nullptr; }
    void close() override { m_inner->close(); }
    VXBOOL setSize(VXUINT64) override { vxRaise(VX_E_STREAM_CANNOT_SET_SIZE); }
    VXUINT32 getStat(VXStat*) override { return VX_STREAM_READ | (m_inner->getStat() & VX_STREAM_EOF); }
    VXBOOL reserve(VXUINT32, VXUINT32) override { return false; }

private:
    VXStreamPtr m_inner;
};

VXStreamPtr openMembers(const std::string& bytes, bool seekable)
{
    VXStreamPtr file = vxMake<StringStream>(bytes);
    if (!seekable)
        file = vxMake<ForwardOnly>(file);
    EXPECT_EQ(vxMake<GZipArchiveItem>()->readHeader(file), VX_S_OK);
    return GZipMemberStream::create(file);
}

/// Everything a reader can see: what each read gave, the counters after it, and the failure that ended it.
std::string transcript(VXStream* stream, VXUINT32 step)
{
    auto* counters = vx_qi<VXCompressStream>(stream);
    std::string seen;
    std::string buffer(step, '\0');
    for (int reads = 0; reads < 100'000; ++reads) {
        VXUINT32 count = 0;
        const VXUINT32 status = statusOf([&] { count = stream->read(buffer.data(), step); });
        seen += std::to_string(count) + ' ' + std::to_string(status) + ' ' +
                std::to_string(counters->getNormalBytes()) + ' ' + std::to_string(counters->getCompressBytes()) + ' ' +
                std::to_string(std::hash<std::string>{}(buffer.substr(0, count))) + '\n';
        if (count == 0)
            break;
    }
    return seen;
}

std::string threeMembers(const TempFolder& folder)
{
    folder.write("a", randomText(700'000, 1));
    folder.write("b", randomBytes(150'000, 2));
    folder.write("c", randomText(300'001, 3));
    return folder.run("gzip -c a && gzip -c b && gzip -c c");
}

} // namespace

TEST(GZipMemberStream, ReadingAheadShowsTheReaderWhatReadingInPlaceShows)
{
    const TempFolder folder;
    const std::string whole = threeMembers(folder);
    const std::size_t firstEnd = folder.run("gzip -c a").size();

    std::vector<std::pair<std::string, std::string>> cases = {{"whole", whole}, {"trailing", whole + "text"}};
    for (const std::size_t cut : {std::size_t{30}, whole.size() / 3, firstEnd - 6, firstEnd + 12, whole.size() - 5})
        cases.emplace_back("cut at " + std::to_string(cut), whole.substr(0, cut));
    for (const std::size_t at : {std::size_t{40}, std::size_t{200'000}, firstEnd - 7, firstEnd + 5'000}) {
        std::string damaged = whole;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
        cases.emplace_back("damaged at " + std::to_string(at), damaged);
    }

    for (const auto& [name, bytes] : cases) {
        for (const VXUINT32 step : {512U, 65'536U, 300'000U}) {
            SCOPED_TRACE(name + ", reads of " + std::to_string(step));
            EXPECT_EQ(transcript(openMembers(bytes, true), step), transcript(openMembers(bytes, false), step));
        }
    }
}

TEST(GZipMemberStream, EveryMemberMustEndInItsWholeTrailer)
{
    const TempFolder folder;
    const std::string whole = threeMembers(folder);
    const std::size_t firstEnd = folder.run("gzip -c a").size();
    const auto sizeChanged = [&](std::size_t trailerEnd) {
        std::string changed = whole;
        changed[trailerEnd - 4] = static_cast<char>(changed[trailerEnd - 4] ^ 1);
        return changed;
    };

    struct Damage {
        std::string name;
        std::string bytes;
        VXUINT32 status;
    };
    // A size that differs where the CRC is right says so; a trailer cut short has lost its CRC or its size.
    std::vector<Damage> damaged = {{"size of the first", sizeChanged(firstEnd), VX_E_ARCHIVE_SIZE},
                                   {"size of the last", sizeChanged(whole.size()), VX_E_ARCHIVE_SIZE}};
    for (const std::size_t cut : {1, 2, 3, 4, 5, 8})
        damaged.push_back(
            {"cut by " + std::to_string(cut), whole.substr(0, whole.size() - cut), VX_E_ARCHIVE_CHECKSUM});
    for (const bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "ahead" : "in place");
        EXPECT_EQ(readToEnd(openMembers(whole, seekable)).size(), 1'150'001U);
        for (const auto& [name, bytes, status] : damaged) {
            SCOPED_TRACE(name);
            EXPECT_RAISES(status, readToEnd(openMembers(bytes, seekable)));
        }
    }
}

TEST(GZipMemberStream, RewindsStopsAndPausesWhereverTheReaderIs)
{
    const TempFolder folder;
    const std::string whole = threeMembers(folder);
    const std::string expected = readToEnd(openMembers(whole, false));
    ASSERT_EQ(expected.size(), 1'150'001U);

    for (const VXUINT32 first : {1U, 100'000U, 700'000U, 1'150'001U}) {
        SCOPED_TRACE(first);
        const VXStreamPtr stream = openMembers(whole, true);
        std::string start;
        while (start.size() < first)
            start += readOnce(stream, static_cast<VXUINT32>(first - start.size()));
        EXPECT_EQ(start, expected.substr(0, first));

        VXStat stat;
        stream->getStat(&stat);
        EXPECT_EQ(stat.getSize(), whole.size());
        EXPECT_EQ(readOnce(stream, 10), expected.substr(first, 10));

        EXPECT_EQ(stream->seek(0, VX_SEEK_DIR_BEGIN), 0U);
        EXPECT_EQ(readToEnd(stream, 4096), expected);
        EXPECT_TRUE(stream->getStat() & VX_STREAM_EOF);

        // A stream dropped or closed while its thread is still ahead stops it.
        openMembers(whole, true)->read(start.data(), 1);
        const VXStreamPtr closed = openMembers(whole, true);
        readOnce(closed, 1);
        closed->close();
        EXPECT_RAISES(VX_E_STREAM_CLOSED, readOnce(closed, 1));
    }
}

TEST(GZipMemberStream, ZerosMayFollowTheLastMemberAndAnythingElseIsRaisedAfterTheData)
{
    const TempFolder folder;
    const std::string whole = threeMembers(folder);
    std::string badMagic = folder.run("gzip -c a");
    badMagic[1] = 'x';
    const std::pair<std::string, VXUINT32> tails[] = {
        {std::string(10'000, '\0'), VX_S_OK},
        {"\n", VX_E_COMPRESS_TRAILING_DATA},
        {std::string(600, '\0') + "text", VX_E_COMPRESS_TRAILING_DATA},
        {badMagic, VX_E_COMPRESS_TRAILING_DATA},
        {fromHex("1f8b 09 00 00000000 00 03"), VX_E_COMPRESS_TRAILING_DATA},
    };
    for (const bool seekable : {true, false}) {
        for (const auto& [tail, status] : tails) {
            SCOPED_TRACE(std::string(seekable ? "ahead, " : "in place, ") + std::to_string(tail.size()));
            const VXStreamPtr stream = openMembers(whole + tail, seekable);
            std::string data(1'150'001, '\0');
            EXPECT_EQ(vxReadFully(stream, data.data(), static_cast<VXUINT32>(data.size())), data.size());
            EXPECT_EQ(statusOf([&] { stream->read(data.data(), 1); }), status);
        }
    }
}
