#include "engine/ReplaceArchiveFile.h"
#include "fs/FileStream.h"
#include "support/OwnFileSystem.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXStat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A new archive written into a temporary file without a name, owner-only as the archive that it replaces.
VXStreamPtr finishedTemp(const std::string& folder, const std::string& data)
{
    const VXStreamPtr temp = FileStream::createTemp(VXString(folder));
    auto& file = *vx_qi<FileStream>(temp);
    EXPECT_TRUE(file.nameless());
    temp->write(data.data(), static_cast<VXUINT32>(data.size()));
    VXStat mode(nullptr, VX_STAT_NONE);
    mode.setAttributes(vxAttributesOfMode(S_IFREG | S_IRUSR | S_IWUSR));
    file.setFileStat(mode, VX_SET_STAT_IGNORE_UMASK);
    return temp;
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

bool isEmptyFolder(const std::string& folder)
{
    return entriesOf(folder).empty();
}

constexpr int kNoFileSystemOfItsOwn = -1;

/// `inFileSystemOfItsOwn` for work that tells its result by a number, 0 when all is well.
int withFileSystemOfItsOwn(const std::string& folder, const char* size, const std::function<int()>& work)
{
    const std::optional<std::string> result =
        inFileSystemOfItsOwn(folder, size, [&] { return std::to_string(work()); });
    if (!result)
        return kNoFileSystemOfItsOwn;
    EXPECT_FALSE(result->starts_with("raised")) << *result;
    return std::atoi(result->c_str());
}

TEST(ReplaceArchiveFile, OnOneFileSystemTheNewArchiveTakesTheNameItself)
{
    const TempFolder folder;
    folder.run("mkdir tmp; echo old >a.zip; chmod 644 a.zip");
    for (const char* archive : {"a.zip", "new.zip"}) {
        SCOPED_TRACE(archive);
        const VXStreamPtr temp = finishedTemp(folder.path("tmp"), "new archive");
        auto& file = *vx_qi<FileStream>(temp);
        const ino_t written = file.status().st_ino;
        vxReplaceArchiveFileBy(nullptr, nullptr, folder.widePath(archive), file, VX_FILE_WIPE_NONE);
        temp->close();

        // Renamed or linked, not copied: the file that was written is the archive.
        struct stat status {};
        ASSERT_EQ(stat(folder.path(archive).c_str(), &status), 0);
        EXPECT_EQ(status.st_ino, written);
        EXPECT_EQ(status.st_mode, S_IFREG | 0600u);
        EXPECT_EQ(status.st_nlink, 1u);
        EXPECT_EQ(folder.read(archive), "new archive");
        EXPECT_TRUE(isEmptyFolder(folder.path("tmp")));
    }
    EXPECT_EQ(folder.run("ls"), "a.zip\nnew.zip\ntmp\n");
}

TEST(ReplaceArchiveFile, AcrossFileSystemsTheArchiveIsCopiedWithTheSizeAndModeOfTheOpenFile)
{
    const TempFolder folder;
    folder.run("mkdir tmp; echo old >a.zip; chmod 644 a.zip");
    // Larger than any buffer on the way, so that a copy cut short would show.
    std::string data(3 << 20, 'x');
    for (std::size_t at = 0; at < data.size(); at += 4099)
        data[at] = static_cast<char>('a' + at % 26);
    const int status = withFileSystemOfItsOwn(folder.path("tmp"), "16m", [&] {
        const VXStreamPtr temp = finishedTemp(folder.path("tmp"), data);
        vxReplaceArchiveFileBy(nullptr, nullptr, folder.widePath("a.zip"), *vx_qi<FileStream>(temp), VX_FILE_WIPE_NONE);
        temp->close();
        return isEmptyFolder(folder.path("tmp")) ? 0 : 1;
    });
    if (status == kNoFileSystemOfItsOwn)
        GTEST_SKIP() << "no file system of the test's own can be made here";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(folder.read("a.zip"), data);
    struct stat archive {};
    ASSERT_EQ(stat(folder.path("a.zip").c_str(), &archive), 0);
    EXPECT_EQ(archive.st_mode, S_IFREG | 0600u);
    // Nothing beside the archive either: the copy had no name until it took the archive's.
    EXPECT_EQ(folder.run("ls -A"), "a.zip\ntmp\n");
}

TEST(ReplaceArchiveFile, ACopyThatFailsKeepsTheOldArchiveAndNamesItWithTheCauseLeavingNoCopyBehind)
{
    const TempFolder folder;
    folder.run("mkdir disk");
    const std::string data(1 << 20, 'n');
    const int status = withFileSystemOfItsOwn(folder.path("disk"), "64k", [&] {
        std::ofstream(folder.path("disk/a.zip")) << "old\n";
        const VXStreamPtr temp = finishedTemp(folder.path(), data);
        auto& file = *vx_qi<FileStream>(temp);
        try {
            vxReplaceArchiveFileBy(nullptr, nullptr, folder.widePath("disk/a.zip"), file, VX_FILE_WIPE_NONE);
            return 1;
        } catch (const VXFileException& failure) {
            const bool named = file.nameless() && failure.getFileName() == folder.widePath("disk/a.zip");
            temp->close();
            std::ifstream old(folder.path("disk/a.zip"));
            const std::string kept((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
            if (failure.getStatus() != VX_E_FILE_DISK_FULL || failure.getSystemError() != ENOSPC)
                return 2;
            if (!named || kept != "old\n")
                return 3;
            // Nothing was left beside the old archive.
            return entriesOf(folder.path("disk")) == std::vector<std::string>{"a.zip"} ? 0 : 4;
        }
    });
    if (status == kNoFileSystemOfItsOwn)
        GTEST_SKIP() << "no file system of the test's own can be made here";
    ASSERT_EQ(status, 0);
    // Nor where it was made: the old archive is whole, and another copy would fill that folder at every try.
    EXPECT_EQ(folder.run("ls | grep '^VX' || true"), "");
}

} // namespace
