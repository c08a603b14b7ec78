// An update that moves files into an archive, with each of its writes, renames and syncs failing in turn.

#include "SystemCalls.h"

#include "support/ArchiveTesting.h"
#include "support/SystemCallWatch.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include <linux/seccomp.h>
#include <sys/syscall.h>

namespace {

// Under the mask 022 a new file asked for with 0664 would get 0644, so the group's write bit shows
// whether the mode was set explicitly.
constexpr auto kArchiveMode = std::filesystem::perms(0664);

struct Update {
    std::string archive;
    VXUINT32 threads;
    bool tempOnOtherFileSystem;
};

// GoogleTest finds this function through the type of its argument and uses it to show the
// parameter: {"a.zip", 4, true} reads "a.zip-4-copied".
void PrintTo(const Update& update, std::ostream* out)
{
    *out << update.archive << '-' << update.threads << (update.tempOnOtherFileSystem ? "-copied" : "-renamed");
}

// The same update is repeated from the same starting state, each time with a later call failing.
// The state on disk is checked before each intercepted call and once more after the save.
class FailingSave : public ArchiveFixture, public testing::WithParamInterface<Update> {
protected:
    FailingSave()
    {
        for (const auto& [path, data] : m_oldFiles)
            folder.write("old/" + path, data);
        folder.run("mkdir place temp && cd old && bsdtar -caf ../" + m_archive + " *");
        m_oldBytes = folder.read(m_archive);
        // insert() skips keys that exist. m_newFiles starts out as the sources, so "changed" keeps
        // its new text and only "kept" is added from the old files.
        m_newFiles.insert(m_oldFiles.begin(), m_oldFiles.end());

        // /dev/shm is normally a file system of its own, across which a rename is impossible, so
        // the finished archive has to be copied. The name of the test folder keeps tests that run
        // side by side apart.
        if (GetParam().tempOnOtherFileSystem)
            m_temp = "/dev/shm/" + std::filesystem::path(folder.path()).filename().string();
        std::filesystem::create_directory(m_temp);
        archiveOptions->setTempPath(VXString(m_temp));
        vx_qi<VXArchiveOptions3>(archiveOptions)->setThreadLimit(GetParam().threads);
        // With 32 KiB buffers the 150,000 bytes of "large" need five of them, so entries do not
        // fit into one buffer.
        vx_qi<VXArchiveOptions3>(archiveOptions)->setThreadBufferSize(32 * 1024);
        itemOptions->setSaveActions(VX_SAVE_ACTION_DELETE);
    }

    // The folder may lie in /dev/shm, outside the test folder, and would otherwise be left behind.
    ~FailingSave() override { std::filesystem::remove_all(m_temp); }

    /// Updates the archive while the call with that number fails. False when there were fewer calls.
    bool updateFailingAt(unsigned failingCall, int error)
    {
        newContext();
        folder.write(m_archive, m_oldBytes);
        // Bits that the usual creation mask would take away.
        std::filesystem::permissions(folder.path(m_archive), kArchiveMode);
        // A successful save deletes its sources, so they are written again for every run.
        for (const auto& [path, data] : m_sources)
            folder.write("new/" + path, data);
        const VXDelayArchivePtr archive = edit(m_archive);
        if (GetParam().threads > 1)
            archive->setArchiveFlags(archive->getArchiveFlags() | VX_ARCHIVE_FLAG_MULTITHREADED);
        EXPECT_EQ(add(archive, "new/*"), m_sources.size());

        VXUINT32 status = VX_S_OK;
        unsigned calls = 0;
        // The counted calls that were let through, oldest first. expectNothingLost() reads from
        // their order what must already be on disk.
        std::vector<FileCall> passed;
        runWithFileCalls([&] { status = statusOf([&] { save(archive); }); },
                         [&](FileCall call) {
                             // What is there now is what a kill or a crash would leave.
                             expectNothingLost(passed);
                             // Deletions always pass and are not counted, but the state before
                             // them is still checked, which is where a source removed too early
                             // would show.
                             if (call == FileCall::remove)
                                 return 0;
                             // The value returned decides the call: 0 lets it happen, anything
                             // else makes it fail with that error.
                             if (++calls == failingCall)
                                 return error;
                             passed.push_back(call);
                             return 0;
                         });

        expectNothingLost(passed);
        // Nobody interrupts, so whichever thread met the failure, the save must not say that somebody did.
        EXPECT_NE(status, VX_E_ABORT);
        // A complete new archive that could not be copied into place stays where the failure says it was saved.
        if (status == VX_E_ARCHIVE_CANNOT_MOVE_TEMP) {
            const std::vector<std::filesystem::path> saved(std::filesystem::directory_iterator(m_temp), {});
            EXPECT_EQ(saved.size(), 1U);
            for (const std::filesystem::path& path : saved) {
                expectComplete(path.string());
                // Removed once it is checked, so that the test for an empty temporary folder below
                // holds in this case too.
                std::filesystem::remove(path);
            }
        }
        EXPECT_TRUE(std::filesystem::is_empty(m_temp));
        // Only the archive itself may be in its folder; a temporary file left beside it would
        // raise the count.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("place")), {}), 1);
        // The sources are gone exactly when the save reports success.
        EXPECT_EQ(std::filesystem::is_empty(folder.path("new")), status == VX_S_OK) << status;
        EXPECT_EQ(std::filesystem::status(folder.path(m_archive)).permissions(), kArchiveMode);
        // If a save makes 12 calls, a run with 13 meets no failure and returns false. That run has
        // also checked an undisturbed save.
        return calls >= failingCall;
    }

private:
    void expectNothingLost(const std::vector<FileCall>& passed)
    {
        const std::string bytes = folder.read(m_archive);
        const bool replaced = bytes != m_oldBytes;
        // Searches backwards, so this points to the last rename, and the range from rbegin() up to
        // it holds the calls made after it.
        const auto sinceRename = std::find(passed.rbegin(), passed.rend(), FileCall::rename);
        if (replaced) {
            // Changed bytes are allowed only after a rename. This has to be an ASSERT, because the
            // next lines use the position found.
            ASSERT_NE(sinceRename, passed.rend());
            // In a reverse iterator, [1] is the call just before. For write, syncFile, rename,
            // syncFolder it is syncFile: the data must be on disk before the name points to them.
            EXPECT_EQ(sinceRename[1], FileCall::syncFile);
            EXPECT_EQ(std::count(passed.rbegin(), sinceRename, FileCall::write), 0);
            // Unpacking is slow and this check runs before every call, so it is done only when the
            // bytes differ from those checked last.
            if (std::exchange(m_checkedBytes, bytes) != bytes)
                expectComplete(m_archive);
        }
        // A rename is sure to outlast a crash only once the folder has been synced too. Until then
        // each source must still exist, as the old archive might come back without their data.
        const bool onDisk = replaced && std::count(passed.rbegin(), sinceRename, FileCall::syncFolder) > 0;
        for (const auto& source : m_sources)
            EXPECT_TRUE(onDisk || folder.exists("new/" + source.first)) << source.first;
    }

    void expectComplete(const std::string& archive) const
    {
        folder.run("rm -rf check && mkdir check && bsdtar -C check -xf " + archive);
        // Compares inside EXPECT_TRUE so that a mismatch prints the path and not many thousand
        // random bytes.
        for (const auto& [path, data] : m_newFiles)
            EXPECT_TRUE(folder.read("check/" + path) == data) << path;
    }

    const FileContents m_oldFiles = {{"kept", randomBytes(70'000)}, {"changed", "old text"}};
    const FileContents m_sources = {
        {"changed", randomText(90'000)}, {"large", randomBytes(150'000, 2)}, {"small", "a few bytes"}};
    // Copied from m_sources, so it has to be declared after it; members are initialised in the
    // order of their declaration.
    FileContents m_newFiles = m_sources;
    const std::string m_archive = "place/" + GetParam().archive;
    std::string m_oldBytes;
    std::string m_checkedBytes;
    std::string m_temp = folder.path("temp");
};

TEST_P(FailingSave, LeavesTheOldArchiveOrTheCompleteNewOne)
{
    for (const int error : {ENOSPC, EIO}) {
        unsigned call = 1;
        // Goes on until a run has no call left to fail, or until a check has failed, since later
        // runs would only repeat the message.
        for (; !HasFailure() && updateFailingAt(call, error); ++call)
            EXPECT_FALSE(HasFailure()) << "call " << call << " failed with " << strerror(error);
        // The loop stops one past the number of calls, so this asks for at least five. It keeps
        // the test from passing when no calls are intercepted at all.
        EXPECT_GT(call, 5U);
        RecordProperty("calls", call - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(, FailingSave,
                         testing::Values(Update{"a.zip", 1, false}, Update{"a.zip", 4, false}, Update{"a.zip", 1, true},
                                         Update{"a.zip", 4, true}, Update{"a.tar", 1, false}, Update{"a.tar", 1, true},
                                         Update{"a.tgz", 1, false}));

} // namespace

namespace {

/// A source that cannot be read to its end, among others that can.
class UnreadableSource : public ArchiveFixture, public testing::WithParamInterface<VXUINT32> {
protected:
    /// The status of the save, and what the archive holds.
    std::pair<VXUINT32, FileContents> saveFailingReads(int error)
    {
        for (const auto& [path, data] : m_sources)
            folder.write("new/" + path, data);
        vx_qi<VXArchiveOptions3>(archiveOptions)->setThreadLimit(GetParam());
        // The 300,000 bytes of the large source take ten buffers of this size, so its failure
        // comes in the middle of the entry.
        vx_qi<VXArchiveOptions3>(archiveOptions)->setThreadBufferSize(32 * 1024);
        itemOptions->setSaveActions(VX_SAVE_ACTION_DELETE);
        const VXDelayArchivePtr archive = newArchive(VX_ARCHIVE_TYPE_ZIP);
        if (GetParam() > 1)
            archive->setArchiveFlags(archive->getArchiveFlags() | VX_ARCHIVE_FLAG_MULTITHREADED);
        EXPECT_EQ(add(archive, "new/*"), m_sources.size());

        const std::string unreadable = folder.path("new/large");
        unsigned reads = 0;
        VXUINT32 status = VX_S_OK;
        const std::vector<long> calls = {SYS_read, SYS_pread64, SYS_readv};
        // The supervisor passes each of the listed calls to the second function, which answers 0
        // to let it through or an error to make it fail.
        superviseSystemCalls(
            calls, [&] { status = statusOf([&] { save(archive, "a.zip"); }); },
            [&](const seccomp_data& call) {
                // The first read passes, so that the entry fails half-way.
                const auto path = "/proc/self/fd/" + std::to_string(call.args[0]);
                // With an error code given, read_symlink() returns an empty path instead of
                // throwing, so a descriptor that cannot be resolved simply does not match.
                std::error_code none;
                const bool isSource = std::filesystem::read_symlink(path, none) == unreadable;
                // The counter moves only for the source, as && stops before it otherwise. The
                // first read gives 1 and passes; the second gives 2 and fails, as do all after it.
                return isSource && ++reads > 1 ? error : 0;
            });
        // Proves that at least one read was made to fail; otherwise the test would say nothing.
        EXPECT_GT(reads, 1U);
        return {status, folder.exists("a.zip") ? extractAll(open("a.zip")) : FileContents{}};
    }

    const FileContents m_sources = {{"large", randomBytes(300'000, 3)}, {"small", "a few bytes"}};
};

TEST_P(UnreadableSource, IsLeftOutAndKeptAsWithOneThread)
{
    const auto [status, holds] = saveFailingReads(EIO);
    // One unreadable source does not fail the save as a whole; it shows in the contents and in
    // what is left on disk.
    EXPECT_EQ(status, VX_S_OK);
    // The large entry was already begun when its read failed, so whatever had been written of it
    // must not appear in the archive.
    EXPECT_EQ(holds, (FileContents{{"small", "a few bytes"}}));
    // Although moving was requested, only the source that reached the archive may be deleted.
    EXPECT_TRUE(folder.exists("new/large"));
    EXPECT_FALSE(folder.exists("new/small"));
}

INSTANTIATE_TEST_SUITE_P(, UnreadableSource, testing::Values(1, 4));

} // namespace
