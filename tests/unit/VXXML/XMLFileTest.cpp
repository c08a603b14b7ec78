/*
 * Checks what saving and loading XML files leave on disk, including links, modes, pipes and
 * failures. Saves that need lost privileges or a size limit run in the child process of a death
 * test, whose exit status carries the result, so the test process itself keeps its rights and
 * limits.
 */
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXXML.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace {

using testing::ExitedWithCode;

constexpr const char* kNewText = "<replacement/>\n";

class XMLFile : public testing::Test {
protected:
    bool save(const char* name) const { return vxSaveXMLFile(m_folder.widePath(name), *vxCreateXMLDocument(kNewText)); }

    /// Ends the process with 0 when a user without privileges can save.
    [[noreturn]] void saveAsUser(const char* name) const
    {
        constexpr uid_t kUser = 54321;
        if (geteuid() == 0) {
            // The files must change hands while the process is still root, as the user could
            // neither enter the folder nor own its files otherwise.
            m_folder.run("chown -R " + std::to_string(kUser) + " .");
            if (setuid(kUser) != 0)
                std::abort();
        }
        _exit(save(name) ? 0 : 1);
    }

    [[noreturn]] void saveOnFullDisk(const char* name) const
    {
        // The new text has 15 bytes, so a limit of 4 stops it midway. With SIGXFSZ ignored, the
        // write fails with an error instead of ending the process by a signal.
        const rlimit fourBytes{4, 4};
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &fourBytes);
        _exit(save(name) ? 0 : 1);
    }

    TempFolder m_folder;
};

TEST_F(XMLFile, ReplacesTheTargetOfALinkByAPrivateFile)
{
    m_folder.run(
        "mkdir real && echo old > real/file && chmod 644 real/file && ln -s real/file link && ln -s new loose");
    EXPECT_TRUE(save("link"));
    EXPECT_TRUE(save("loose"));
    EXPECT_EQ(m_folder.read("real/file"), kNewText);
    // Both targets end with mode 600, the old one despite its 644. The links still point where
    // they did, and the listing shows that no temporary file remains.
    EXPECT_EQ(m_folder.run("stat -c %a real/file new; readlink link loose; ls -A real"),
              "600\n600\nreal/file\nnew\nfile\n");
}

TEST_F(XMLFile, AFailedSaveLeavesTheOldFileAndNothingElse)
{
    m_folder.write("file", "<old/>");
    EXPECT_EXIT(saveOnFullDisk("file"), ExitedWithCode(1), "");
    // The user owns both file and folder and could rename over the file, yet a read-only file must
    // make the save fail.
    m_folder.run("chmod 400 file");
    EXPECT_EXIT(saveAsUser("file"), ExitedWithCode(1), "");
    EXPECT_FALSE(save("missing/file"));
    EXPECT_EQ(m_folder.run("ls -A; cat file"), "file\n<old/>");
}

TEST_F(XMLFile, WritesInPlaceWhereNothingCanBeRenamed)
{
    if (!m_folder.reachableAsAnotherUser())
        GTEST_SKIP() << "another user cannot reach " << m_folder.path();
    // The old content is longer than the new, so a tail that was not cut off would show up in the
    // comparison.
    m_folder.write("shut/file", std::string(100, 'x'));
    // Without write permission on the folder, no file can be created in it or renamed.
    m_folder.run("chmod 500 shut");
    EXPECT_EXIT(saveAsUser("shut/file"), ExitedWithCode(0), "");
    EXPECT_EQ(m_folder.run("chmod 700 shut; stat -c %a shut/file; cat shut/file"), std::string("600\n") + kNewText);

    m_folder.run("mkfifo -m 644 pipe");
    // Opening a pipe for writing waits for a reader, so one is started first; pclose() then waits
    // until the copy is complete.
    FILE* const reader = popen(("cat " + m_folder.path("pipe") + " > " + m_folder.path("copy")).c_str(), "r");
    EXPECT_TRUE(save("pipe"));
    pclose(reader);
    EXPECT_EQ(m_folder.run("stat -c '%F %a' pipe; cat copy"), std::string("fifo 644\n") + kNewText);
}

TEST_F(XMLFile, TellsUnreadableFilesFromBrokenOnes)
{
    m_folder.run("touch empty; mkdir folder; echo '<a x=\"' > broken; truncate -s 4G huge");
    VXXMLElementPtr document = vxCreateXMLDocument(nullptr);
    // A file that cannot be read leaves the document as it was, whereas one that is read but does
    // not parse resets it to null.
    for (const char* name : {"missing", "empty", "folder", "huge"}) {
        EXPECT_FALSE(vxLoadXMLFile(m_folder.widePath(name), document)) << name;
        EXPECT_TRUE(document) << name;
    }
    EXPECT_FALSE(vxLoadXMLFile(m_folder.widePath("broken"), document));
    EXPECT_FALSE(document);
}

} // namespace
