/*
 * Checks how VXStat takes its fields from a POSIX stat record, how the folder mark alters its
 * attribute word, and how its usage mask decides what the getters report and what copy() takes
 * over.
 */
#include "support/Testing.h"

#include <Arcavel/VXStat.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

TEST(Stat, TakesOverTheSystemRecord)
{
    struct stat status {};
    status.st_mode = S_IFCHR | 0600;
    status.st_size = 4096;
    status.st_rdev = makedev(300, 70'000);
    status.st_mtime = 5'000'000'000;
    status.st_uid = 7;
    status.st_gid = 8;

    VXStat stat(status);
    EXPECT_EQ(stat.getUsageMask(), 0x07AE);
    // A character device gives its device numbers but no size: the 4096 comes back as 0.
    EXPECT_EQ(std::tuple(stat.getMajorDevice(), stat.getMinorDevice(), stat.getSize()), std::tuple(300, 70'000, 0));
    EXPECT_EQ(std::tuple(stat.getUserID(), stat.getGroupID()), std::tuple(7, 8));
    EXPECT_EQ(stat.getModifyDate(), VXDate(5'000'000'000));

    status.st_mode = S_IFDIR | 0755;
    // Assigning over the device record must leave none of it behind, so the mask loses 0x0200.
    stat = status;
    EXPECT_EQ(stat.getUsageMask(), 0x05AE);
    // The upper half is the Unix mode, S_IFDIR | 0755 = 0x41ED; the folder bit 0x10 is in the
    // lower half.
    EXPECT_EQ(stat.getAttributes(), 0x41ED0010U);
    EXPECT_EQ(stat.getSize(), 0U);
}

TEST(Stat, FolderMarkChangesBothHalves)
{
    // Setting the mark swaps the file type but keeps permissions and other low bits: 0x81A4
    // becomes 0x41A4, 0x20 becomes 0x30. Clearing it removes only a folder type, so the link type
    // in 0xA1FF stays.
    const std::tuple<VXUINT32, bool, VXUINT32> cases[] = {{0, true, 0x41ED0010},
                                                          {0x81A40020, true, 0x41A40030},
                                                          {0x41ED0010, false, 0x01ED0000},
                                                          {0xA1FF0010, false, 0xA1FF0000}};
    for (const auto& [before, folder, after] : cases) {
        VXStat stat;
        stat.setAttributes(before);
        stat.setFolder(folder);
        EXPECT_EQ(stat.getAttributes(), after);
        EXPECT_EQ(stat.isFolder(), folder);
    }
}

TEST(Stat, MaskGovernsWhatIsReportedAndMerged)
{
    VXStat stat(L"dir/name", VX_STAT_MODIFY_DATE);
    EXPECT_FALSE(stat.getModifyDate().isEmpty());
    EXPECT_TRUE(stat.getAccessDate().isEmpty());
    stat.setName(stat.getName().str() + 4, 3);
    stat.setUserID(5);

    VXStat other(nullptr, VX_STAT_NONE);
    other.setSize(9);
    other.setUserID(6);
    other.setComment(L"text", 0);
    other.setLinkName(L"target", 0);
    // The second argument takes bits away: user 6 now reads as 0, and copy() leaves the 5 in stat
    // alone.
    other.setUsageMask(VX_STAT_NONE, VX_STAT_USER_ID);
    EXPECT_EQ(other.getUserID(), 0U);

    stat.copy(other);
    EXPECT_EQ(stat.getName(), L"nam");
    EXPECT_EQ(std::tuple(stat.getUserID(), stat.getSize()), std::tuple(5, 9));
    EXPECT_EQ(stat.getUsageMask(),
              VX_STAT_NAME | VX_STAT_MODIFY_DATE | VX_STAT_USER_ID | VX_STAT_SIZE | VX_STAT_COMMENT);
}
