/*
 * Tests the temporary names that SiblingName makes beside a file, and the clearing of copies left
 * under such names. A usual name is a dot, the file's name, a dot and six letters that fit that
 * file name, by which isOneOf tells it from other files. The tests make names, put files, links
 * and folders under them, call the clearing functions and compare the folder's listing with what
 * must remain.
 */
#include "FolderFixture.h"

#include "fs/SiblingName.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using SiblingNameTest = FolderFixture;

std::string leafOf(const std::string& path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back whole.
    return path.substr(path.rfind('/') + 1);
}

TEST_F(SiblingNameTest, SaysWhoseItIsAndIsToldFromOtherFilesOfThatForm)
{
    std::set<std::string> made;
    for (int count = 0; count < 50; ++count) {
        const std::string name = SiblingName::make("out/a.zip");
        ASSERT_TRUE(name.starts_with("out/.a.zip.") && name.size() == std::string("out/.a.zip.XXXXXX").size()) << name;
        EXPECT_TRUE(SiblingName::isOneOf("a.zip", leafOf(name))) << name;
        // The 10 characters cut off are out/.a.zip; letters made for a.zip must not pass behind
        // .b.zip.
        EXPECT_FALSE(SiblingName::isOneOf("b.zip", ".b.zip" + name.substr(10))) << name;
        made.insert(name);
    }
    // Chance may repeat a name, so 50 rounds need not give 50 different ones.
    EXPECT_GT(made.size(), 40u);
    const std::string name = leafOf(SiblingName::make("a.zip"));
    // The first entry keeps three of the six genuine letters, so checking just those would let it
    // pass.
    const std::vector<std::string> others{".a.zip." + name.substr(7, 3) + "___",
                                          "a.zip" + name.substr(6),
                                          name + "x",
                                          name.substr(0, name.size() - 1),
                                          ".a.zip.XXXXXX",
                                          "VX" + name.substr(7),
                                          ".a.zip.lock",
                                          ".a.zip.rsyncX"};
    for (const std::string& other : others)
        EXPECT_FALSE(SiblingName::isOneOf("a.zip", other)) << other;
    // A name too long for more letters gets a temporary file's beside it.
    const std::string longName(NAME_MAX - 3, 'n');
    // With NAME_MAX at 255 the name has 252 letters, and two dots and six letters more would make
    // 260.
    const std::string beside = SiblingName::make("out/" + longName);
    EXPECT_TRUE(beside.starts_with("out/VX") && beside.size() == std::string("out/VXxxxxxx").size()) << beside;
}

TEST_F(SiblingNameTest, OnlyTheUsersOwnLeftoversOfOneNameGo)
{
    m_folder.run("mkdir out");
    const auto sibling = [](const char* archive) { return leafOf(SiblingName::make(std::string("out/") + archive)); };
    const std::string leftover = sibling("a.zip");
    const std::string linked = sibling("a.zip");
    const std::string folder = sibling("a.zip");
    const std::string symbolic = sibling("a.zip");
    const std::string another = sibling("b.zip");
    m_folder.write("out/" + leftover, "part of an archive");
    m_folder.write("out/" + linked, "someone's file");
    m_folder.write("out/" + another, "part of another archive");
    m_folder.write("out/.a.zip.rsyncX", "another program's");
    // A leftover with a second hard link must stay, and so must a folder or a symbolic link under
    // a fitting name.
    m_folder.run("cd out && ln " + linked + " kept && mkdir " + folder + " && ln -s kept " + symbolic);

    SiblingName::removeLeftovers("out/a.zip");
    const std::set<std::string> expected{linked, folder, symbolic, another, ".a.zip.rsyncX", "kept"};
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("out"))
        found.insert(entry.path().filename().string());
    EXPECT_EQ(found, expected);
    // Giving a file to another user takes root.
    if (geteuid() != 0)
        return;
    // Another user's stays too.
    m_folder.write("out/" + leftover, "another user's part");
    m_folder.run("chown 54321 out/" + leftover);
    SiblingName::removeLeftovers("out/a.zip");
    EXPECT_EQ(m_folder.read("out/" + leftover), "another user's part");
}

// What killed runs left is found by the file that it was for, and goes; a copy that a live run holds stays.
TEST_F(SiblingNameTest, LeftoversThatNoRunHoldsAreFoundAndGo)
{
    m_folder.run("mkdir out");
    const std::string leftover = leafOf(SiblingName::make("out/a.txt"));
    const std::string another = leafOf(SiblingName::make("out/b.txt"));
    m_folder.write("out/" + leftover, "part of a.txt");
    m_folder.write("out/" + another, "part of b.txt");
    m_folder.write("out/.a.txt.rsyncX", "another program's");
    std::string heldName;
    // The descriptor must live to the end of the test, because it is what holds the copy.
    const Descriptor held = SiblingName::createHeld("out/a.txt", heldName);
    ASSERT_TRUE(held) << std::strerror(errno);
    ASSERT_TRUE(heldName.starts_with("out/.a.txt.")) << heldName;

    // The held copy is listed as well; it is removeIfUnheld that spares it.
    const auto found = SiblingName::findLeftovers("out");
    // Entries for one file come in the order in which the folder lists them.
    const std::set<std::pair<std::string, std::string>> foundSet(found.begin(), found.end());
    EXPECT_EQ(foundSet, (std::set<std::pair<std::string, std::string>>{
                            {"a.txt", leftover}, {"a.txt", leafOf(heldName)}, {"b.txt", another}}));
    for (const auto& [file, entry] : found)
        SiblingName::removeIfUnheld("out", entry);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("out"))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{leafOf(heldName), ".a.txt.rsyncX"}));
}

} // namespace
