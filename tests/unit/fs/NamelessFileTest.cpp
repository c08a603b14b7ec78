/*
 * Tests a file that is opened in a folder without a name there and may be linked to one later. The
 * tests create it in d and compare what the file object reports with what ls and the count of
 * unnamed open files show. Failures come back as values: create returns an empty optional and sets
 * errno, while linkTo and linkPrivately return an error number, or 0.
 */
#include "FolderFixture.h"

#include "fs/NamelessFile.h"
#include "support/OwnFileSystem.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <fcntl.h>

namespace {

using NamelessFileTest = FolderFixture;

// A short write fails too. The assertion leaves just this helper, and the calling test goes on.
void writeText(const NamelessFile& file, std::string_view text)
{
    ASSERT_EQ(write(file.descriptor(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST_F(NamelessFileTest, HasANameOnlyOnceItIsGivenOneAndOnlyAFreeOne)
{
    m_folder.run("mkdir d; echo taken >d/taken");
    std::optional<NamelessFile> file = NamelessFile::create("d", 0640);
    ASSERT_TRUE(file);
    writeText(*file, "archive");
    EXPECT_EQ(m_folder.run("ls d"), "taken\n");
    EXPECT_EQ(m_folder.countUnnamedOpenFiles("d"), 1);
    // What the open file tells, which is all that there is to ask before it has a name.
    const struct stat status = file->status();
    EXPECT_EQ(status.st_size, 7);
    EXPECT_EQ(status.st_nlink, 0u);
    EXPECT_EQ(status.st_mode & S_IFMT, S_IFREG);
    // Reached by its path, by this process.
    std::ifstream reached(file->path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reached), {}), "archive");

    // A refused link must replace nothing and leave the file ready to take the free name below.
    EXPECT_EQ(file->linkTo("d/taken"), EEXIST);
    EXPECT_EQ(file->linkTo("missing/name"), ENOENT);
    EXPECT_EQ(m_folder.read("d/taken"), "taken\n");
    EXPECT_EQ(file->linkTo("d/archive"), 0);
    EXPECT_EQ(m_folder.read("d/archive"), "archive");
    EXPECT_EQ(file->status().st_nlink, 1u);
}

TEST_F(NamelessFileTest, APrivateNameIsANewOneInTheFolder)
{
    m_folder.run("mkdir d");
    const std::optional<NamelessFile> file = NamelessFile::create("d", 0600);
    ASSERT_TRUE(file);
    std::string first;
    std::string second;
    // Linking twice gives the one file two names, which the caller learns through the second
    // argument.
    ASSERT_EQ(file->linkPrivately("d", first), 0);
    ASSERT_EQ(file->linkPrivately("d", second), 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.starts_with("d/VX") && second.starts_with("d/VX")) << first << " " << second;
    EXPECT_EQ(m_folder.run("ls d | wc -l"), "2\n");
    EXPECT_EQ(entry(first.c_str()).st_mode, S_IFREG | 0600u);
}

TEST_F(NamelessFileTest, TakesNoNameOnAnotherFileSystem)
{
    m_folder.run("mkdir d other");
    const std::optional<NamelessFile> file = NamelessFile::create("d", 0600);
    ASSERT_TRUE(file);
    // The results travel in one string: two error numbers and the listing, which is empty, hence
    // the trailing space in the expected text.
    const std::optional<std::string> refused = inFileSystemOfItsOwn(m_folder.path("other"), "1m", [&] {
        std::string elsewhere;
        return std::to_string(file->linkTo("other/archive")) + " " +
               std::to_string(file->linkPrivately("other", elsewhere)) + " " + m_folder.run("ls -A other");
    });
    if (!refused)
        GTEST_SKIP() << "no file system of the test's own can be made here";
    EXPECT_EQ(*refused, std::to_string(EXDEV) + " " + std::to_string(EXDEV) + " ");
    EXPECT_EQ(m_folder.run("ls -A d other"), "d:\n\nother:\n");
}

TEST_F(NamelessFileTest, GoesWithItsLastDescriptorUnlessItHasANameByThen)
{
    m_folder.run("mkdir d");
    std::optional<NamelessFile> kept;
    {
        const std::optional<NamelessFile> file = NamelessFile::create("d", 0600);
        ASSERT_TRUE(file);
        writeText(*file, "kept");
        // The duplicate refers to the same open file, which therefore survives when the first
        // object closes at the end of this block.
        kept = file->duplicate();
        ASSERT_TRUE(kept);
    }
    EXPECT_EQ(m_folder.countUnnamedOpenFiles("d"), 1);
    EXPECT_EQ(kept->linkTo("d/kept"), 0);
    EXPECT_EQ(m_folder.read("d/kept"), "kept");
    kept.reset();
    {
        const std::optional<NamelessFile> gone = NamelessFile::create("d", 0600);
        ASSERT_TRUE(gone);
    }
    EXPECT_EQ(m_folder.countUnnamedOpenFiles("d"), 0);
    EXPECT_EQ(m_folder.run("ls d"), "kept\n");
    EXPECT_FALSE(NamelessFile::create("missing", 0600));
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
