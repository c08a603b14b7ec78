/*
 * Checks that a memory stream keeps to its fixed block, both when more is written than fits and
 * when a seek aims outside it.
 */
#include "streams/MemoryStream.h"
#include "support/StringStream.h"
#include "support/Testing.h"

#include <Arcavel/VXStat.h>
#include <Arcavel/VXStreamFactory.h>

TEST(MemoryStream, NeverGrows)
{
    VXBYTE block[10];
    const VXStreamPtr stream = vxCreateMemoryStream(block, sizeof block);
    EXPECT_EQ(writeInSteps(stream, "0123456789abcde", 7), 10U);
    EXPECT_EQ(stream->getStat(), 0x25FU);

    // Growing is refused with false. Shrinking moves the position to 4 and clears the bytes behind
    // it, but the reported size remains 10. The lowest status bit, set at the end of the block, is
    // then clear.
    EXPECT_FALSE(stream->setSize(11));
    EXPECT_TRUE(stream->setSize(4));
    EXPECT_EQ(stream->tell(), 4U);
    EXPECT_EQ(stringOf(block), "0123" + std::string(6, '\0'));

    VXStat stat;
    EXPECT_EQ(stream->getStat(&stat), 0x25EU);
    EXPECT_EQ(std::tuple(stat.getSize(), stat.getUsageMask()), std::tuple(10, VX_STAT_SIZE));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxCreateMemoryStream(block, 0));
}

TEST(MemoryStream, SeeksLandOnTheEdges)
{
    // Adding INT64_MAX to position 7 would overflow, and 0x100000005 cut to 32 bits would be 5.
    // Both have to stop at 10.
    const std::tuple<VXINT64, VX_SEEK_DIR, VXUINT64> steps[] = {{-3, VX_SEEK_DIR_END, 7},
                                                                {INT64_MAX, VX_SEEK_DIR_CURRENT, 10},
                                                                {INT64_MIN, VX_SEEK_DIR_CURRENT, 0},
                                                                {0x100000005, VX_SEEK_DIR_BEGIN, 10},
                                                                {-4, VX_SEEK_DIR_CURRENT, 6}};
    const VXStreamPtr stream = vxCreateMemoryStream(nullptr, 10);
    for (const auto& [offset, origin, position] : steps)
        EXPECT_EQ(stream->seek(offset, origin), position);
    EXPECT_EQ(readToEnd(stream).size(), 4U);
}
