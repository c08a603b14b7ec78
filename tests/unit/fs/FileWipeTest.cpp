#include "FolderFixture.h"
#include "ProgressLog.h"

#include "fs/Descriptor.h"

#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXFileWipe.h>

#include <array>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Values = std::vector<VXUINT64>;

class FileWipeTest : public FolderFixture {
protected:
    /// A descriptor held open shows what became of the data; a second name would keep them from being wiped.
    void writeWatched(const std::string& name, const std::string& data)
    {
        m_folder.write(name, data);
        m_witness = Descriptor(open(name.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(m_witness);
    }

    std::string readWitness() const
    {
        std::string data;
        std::array<char, 4096> chunk{};
        for (ssize_t count; (count = pread(m_witness.get(), chunk.data(), chunk.size(), data.size())) > 0;)
            data.append(chunk.data(), static_cast<std::size_t>(count));
        return data;
    }

    bool wipe(VXCSTR name, VX_FILE_WIPE strength = VX_FILE_WIPE_NSA)
    {
        return vxFileWipe(m_context, nullptr, nullptr, name, strength);
    }

    const VXPtr<ProgressLog> m_log = vxMake<ProgressLog>();
    const VXPtr<VXArchiveContext> m_context = m_log->makeContext();
    Descriptor m_witness{-1};
};

TEST_F(FileWipeTest, EveryPassReachesTheFile)
{
    constexpr size_t kSize = 100'000;
    const struct {
        VX_FILE_WIPE strength;
        std::string fixedPasses;
        size_t passCount;
    } cases[] = {
        {VX_FILE_WIPE_RANDOM, "", 1},
        {VX_FILE_WIPE_DOD5220, fromHex("00 ff"), 3},
        {VX_FILE_WIPE_NSA, fromHex("00 00 00 ff ff ff f6"), 7},
    };
    for (const auto& test : cases) {
        writeWatched("file", randomBytes(kSize));
        std::vector<std::string> afterPass;
        VXUINT64 lastDone = 0;
        m_log->answer = [&](const ProgressLog::Event& event) {
            const bool startsNextPass = event.phase == ProgressLog::progress && lastDone != 0 && lastDone % kSize == 0;
            if (startsNextPass || event.phase == ProgressLog::end)
                afterPass.push_back(readWitness());
            lastDone = event.phase == ProgressLog::progress ? event.value : 0;
            return VX_S_OK;
        };
        EXPECT_TRUE(wipe(L"file", test.strength));
        EXPECT_EQ(m_folder.run("ls"), "");
        EXPECT_EQ(m_log->values(ProgressLog::begin, VX_PROGRESS_WIPE).back(), kSize * test.passCount);

        ASSERT_EQ(afterPass.size(), test.passCount);
        for (size_t pass = 0; pass < test.fixedPasses.size(); ++pass)
            EXPECT_EQ(afterPass[pass].back(), test.fixedPasses[pass]) << pass;
        EXPECT_TRUE(afterPass.back() == std::string(kSize, afterPass.back().back()));
    }
}

TEST_F(FileWipeTest, WithoutStrengthItOnlyDeletes)
{
    writeWatched("file", "data");
    EXPECT_TRUE(wipe(L"file", VX_FILE_WIPE_NONE));
    EXPECT_EQ(readWitness(), "data");
    EXPECT_TRUE(m_log->events.empty());
    for (const VXCSTR nothing : {L"file", L"missing/file", L""})
        EXPECT_FALSE(wipe(nothing));
    EXPECT_EQ(m_folder.run("ls"), "");
}

TEST_F(FileWipeTest, LinksAndSpecialFilesAreOnlyRemoved)
{
    m_folder.write("kept/file", "data");
    m_folder.run("ln -s kept/file toFile && ln -s kept toFolder && ln -s kept slashed && ln -s none dangling"
                 "&& mkfifo pipe && mkdir tree && cp -a to* pipe tree && ln -s ../kept/file ../kept tree");
    for (const VXCSTR name : {L"toFile", L"toFolder", L"slashed/", L"dangling", L"pipe", L"tree"})
        EXPECT_TRUE(wipe(name)) << name;
    EXPECT_EQ(m_folder.run("ls"), "kept\n");
    EXPECT_EQ(m_folder.read("kept/file"), "data");
}

TEST_F(FileWipeTest, WipesTheNamedFolderAndNoOther)
{
    writeWatched("a*/sub/.hidden", "data");
    m_folder.write("a*/empty", "");
    m_folder.write("ab/file", "data");
    EXPECT_TRUE(wipe(L"a*"));
    EXPECT_EQ(m_folder.run("ls"), "ab\n");
    EXPECT_EQ(readWitness(), fromHex("f6 f6 f6 f6"));
    EXPECT_EQ(m_folder.read("ab/file"), "data");
    EXPECT_EQ(m_log->values(ProgressLog::progress, VX_PROGRESS_WIPE_FOLDER), (Values{1, 2, 3}));
    EXPECT_EQ(m_log->values(ProgressLog::end, VX_PROGRESS_WIPE_FOLDER), Values{VX_S_OK});
}

TEST_F(FileWipeTest, AFileWithAnotherNameKeepsItsDataForThatNameAndLosesOnlyThisOne)
{
    writeWatched("file", "data");
    m_folder.write("tree/inner", "inner");
    m_folder.run("ln file kept && ln tree/inner innerKept");
    EXPECT_TRUE(wipe(L"file"));
    EXPECT_TRUE(wipe(L"tree"));
    EXPECT_EQ(m_folder.run("ls"), "innerKept\nkept\n");
    EXPECT_EQ(m_folder.read("kept"), "data");
    EXPECT_EQ(m_folder.read("innerKept"), "inner");
    // Each is reported by the name that went, with what kept it from being overwritten.
    EXPECT_EQ(m_log->values(ProgressLog::end, VX_PROGRESS_WIPE),
              (Values{VX_E_FILE_WIPE_LINKED, VX_E_FILE_WIPE_LINKED}));
    EXPECT_EQ(m_log->values(ProgressLog::begin, VX_PROGRESS_WIPE), (Values{0, 0}));

    // A stream whose file has lost its name is overwritten only where no other name keeps it.
    for (const bool linked : {true, false}) {
        writeWatched("old", "old archive");
        if (linked)
            m_folder.run("ln old backup");
        const VXStreamPtr old = vxCreateFileStream(L"old", VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_OPEN_EXISTING);
        ASSERT_EQ(unlink("old"), 0);
        vxFileWipeStream(m_context, nullptr, nullptr, L"old", old, VX_FILE_WIPE_DOD5220);
        EXPECT_EQ(readWitness(), linked ? "old archive" : std::string(11, readWitness().back())) << linked;
        EXPECT_EQ(m_log->values(ProgressLog::end, VX_PROGRESS_WIPE).back(), linked ? VX_E_FILE_WIPE_LINKED : VX_S_OK);
    }
}

TEST_F(FileWipeTest, AFileThatWasNotTouchedKeepsItsName)
{
    m_folder.write("file", "data");
    m_log->answer = [](const ProgressLog::Event&) { return VX_E_ABORT; };
    EXPECT_RAISES(VX_E_ABORT, wipe(L"file"));
    EXPECT_EQ(m_log->values(ProgressLog::end, VX_PROGRESS_WIPE), Values{VX_E_ABORT});
    EXPECT_EQ(m_folder.read("file"), "data");

    m_folder.run("chmod 444 file");
    unprivileged([&] { EXPECT_RAISES(VX_E_FILE_ACCESS_DENIED, wipe(L"file")); });
    EXPECT_EQ(m_folder.read("file"), "data");
}

} // namespace
