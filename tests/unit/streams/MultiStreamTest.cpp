/*
 * Checks reading and writing across the segments of a MultiStream, and a source that gives up its
 * file and opens it again later. StringSet supplies the segments from strings, so a test can see
 * which one each byte went to. DetachedFile prepares a real file, reads four bytes and detaches
 * the source, and its tests then change the file or leave it alone before asking for the stream.
 */
#include "streams/MultiStream.h"
#include "support/StringStream.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXHash.h>

namespace {

using Contents = std::vector<std::string>;

/// A set whose segments all exist beforehand, although only the first is counted.
class StringSet final : public MultiStream {
public:
    StringSet(const Contents& contents, VXUINT16 flags, VXUINT64 segmentSize = VXUINT64_MAX)
    {
        for (const std::string& content : contents)
            segments.push_back(vxMake<StringStream>(content, 1));
        m_flags = flags;
        m_segmentSize = segmentSize;
    }

    VXBOOL openSegment(VXUINT32 segment) override
    {
        if (segment == VX_SEEK_SEGMENT_CURRENT)
            segment = m_segment;
        // Returning false tells the base class that there is no further segment, and the current
        // one stays open.
        if (segment >= segments.size())
            return false;
        setSourceStream(segments[segment]);
        m_segment = segment;
        // The count only grows, so going back to an earlier segment does not forget the later
        // ones.
        m_segmentCount = std::max(m_segmentCount, segment + 1);
        return true;
    }
    VXStreamPtr clone() override { return nullptr; }

    Contents contents() const
    {
        Contents all;
        for (const auto& segment : segments)
            all.push_back(segment->data);
        return all;
    }

    std::vector<VXPtr<StringStream>> segments;
};

class DetachedFile : public testing::Test {
protected:
    void detach(VXUINT16 hashAlg)
    {
        folder.write("archive", "0123456789");
        // A fixed time lets a test change the content and set the same time again, which hides the
        // change from a check of the time.
        folder.run("touch -d @1000 archive");
        source->setSourceStream(
            vxCreateFileStream(folder.widePath("archive"), VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING));
        readOnce(source->getSourceStream(), 4);
        ASSERT_TRUE(source->detachSource(hashAlg, nullptr));
    }

    TempFolder folder;
    VXPtr<DetachableSource> source = vxMake<DetachableSource>();
};

} // namespace

TEST(MultiStream, ReadsAcrossSegmentsAsTheFlagsAllow)
{
    const Contents contents{"abc", "", "def"};
    // Without flags, only the one segment counted so far is read, though more exist.
    EXPECT_EQ(readOnce(vxMake<StringSet>(contents, 0), 9), "abc");
    EXPECT_EQ(readOnce(vxMake<StringSet>(contents, MultiStream::FLAG_SEARCH_LAST | MultiStream::FLAG_NO_CROSSING), 9),
              "abc");

    const auto set = vxMake<StringSet>(contents, MultiStream::FLAG_SEARCH_LAST);
    EXPECT_EQ(readOnce(set, 5), "abcde");
    // The position is relative to the segment: five bytes lead past the empty second segment to
    // offset 2 in the third.
    EXPECT_EQ(std::tuple(set->getSegment(), set->tell()), std::tuple(2, 2));
    EXPECT_EQ(readOnce(set, 5), "f");
    EXPECT_RAISES(VX_E_STREAM_SEGMENT_NOT_FOUND, set->seek(0, VX_SEEK_DIR_BEGIN, 3));

    VXStat stat;
    EXPECT_EQ(set->getStat(&stat), 0x3AU);
    EXPECT_FALSE(stat.has(VX_STAT_SIZE));
}

TEST(MultiStream, WritesOnWhenASegmentIsOverlongFullOrOutOfSpace)
{
    const auto set = vxMake<StringSet>(Contents{"overlong", "", "", ""}, MultiStream::FLAG_CREATE, 4);
    set->segments[2]->capacity = 1;
    set->seek(0, VX_SEEK_DIR_END);
    // The first segment is already over the limit of 4 and takes nothing. The others take abcd,
    // then e up to its capacity, then fghi. No segment is left for jk, so 9 of 11 bytes are
    // written.
    EXPECT_EQ(writeInSteps(set, "abcdefghijk"), 9U);
    EXPECT_EQ(set->contents(), (Contents{"overlong", "abcd", "e", "fghi"}));
}

TEST(MultiStream, ReservationMustEndBeforeTheSegmentDoes)
{
    const auto set = vxMake<StringSet>(Contents{"", ""}, MultiStream::FLAG_CREATE, 10);
    writeInSteps(set, "123456");
    // Six bytes are used. Three more end at 9 and fit, but four would end at 10, exactly on the
    // limit, and are refused. With RESERVE_NEXT the set moves on instead. Eleven bytes fit no
    // segment at all, which is an error.
    EXPECT_TRUE(set->reserve(3, VXStream::RESERVE_NEXT));
    EXPECT_FALSE(set->reserve(4));
    EXPECT_EQ(set->getSegment(), 0U);
    EXPECT_TRUE(set->reserve(4, VXStream::RESERVE_NEXT));
    EXPECT_EQ(set->getSegment(), 1U);
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, set->reserve(11));
}

TEST_F(DetachedFile, ReopensWhereItStood)
{
    detach(VX_HASH_ALG_CRC32);
    // The hash covers all ten bytes, although four had been read, and the reopened stream still
    // goes on at 4.
    EXPECT_EQ(toHex(source->getSourceHash()->bytes()), "a684c7c6");
    EXPECT_TRUE(VXString(source->getSourceFileName()).endsWith(L"/archive"));
    EXPECT_EQ(readToEnd(source->getSourceStream()), "456789");

    source->setSourceStream(vxMake<StringStream>());
    // A source that is not a file cannot be reopened by name, so it is not detached.
    EXPECT_FALSE(source->detachSource(VX_HASH_ALG_NONE, nullptr));
}

TEST_F(DetachedFile, NoticesEveryKindOfChange)
{
    // The first change shows in the time, the second in the size only. The third keeps both, and
    // only the checksum can tell.
    const std::tuple<VX_HASH_ALG, const char*, VXUINT32> cases[] = {
        {VX_HASH_ALG_NONE, "touch archive", VX_E_ARCHIVE_SOURCE_CHANGED},
        {VX_HASH_ALG_NONE, "printf short > archive; touch -d @1000 archive", VX_E_ARCHIVE_SOURCE_CHANGED},
        {VX_HASH_ALG_CRC32, "printf 9876543210 > archive; touch -d @1000 archive", VX_E_ARCHIVE_SOURCE_CHANGED},
        {VX_HASH_ALG_NONE, "rm archive", VX_E_ARCHIVE_SOURCE_NOT_FOUND},
    };
    for (const auto& [hashAlg, change, status] : cases) {
        detach(hashAlg);
        folder.run(change);
        EXPECT_RAISES(status, source->getSourceStream()) << change;
        // The failed attempt must not leave a usable stream behind or forget what the file should
        // look like.
        EXPECT_RAISES(status, source->getSourceStream()) << "the second attempt";
    }
}
