/*
 * Checks that runs changing the same archive take turns, and that the lock passes to the new file
 * that replaces the old one. Another run is played by a thread, which works because flock belongs
 * to an open file and not to a process, so two separate opens conflict even here. The usual order
 * is to acquire, to hold the replacement before it is renamed, and to release by destroying the
 * lock. What stands for an archive that does not exist yet is its folder, together with a file
 * beside it where some users may write to the folder but not list it.
 */
#include "FolderFixture.h"

#include "fs/ChangeLock.h"
#include "fs/Descriptor.h"
#include "fs/SiblingName.h"

#include <Arcavel/VXFileException.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

using ChangeLockTest = FolderFixture;
using namespace std::chrono_literals;

void writeFile(const char* name, const char* text)
{
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file on return. An existing file is overwritten in place and stays the same file for whoever
    // holds it.
    std::ofstream(name) << text;
}

/// Whether some open file of this process holds `name`, as another process would find it.
bool isHeld(const char* name)
{
    const Descriptor file(open(name, O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(file) << name;
    // If the lock is free, this takes it for a moment and gives it back when the descriptor closes
    // on return. Only EWOULDBLOCK means that someone else has it. Folders can be asked about in
    // the same way.
    return flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

/// Another holder of the same name, in a thread of its own, as another run would be.
class Waiter {
public:
    // Returns once the thread has reported that it must wait, or after 5000 tries of 2 ms, about
    // 10 seconds, so that a lock that wrongly lets it through fails the test rather than hanging
    // it.
    explicit Waiter(VXCSTR path)
        : m_thread([this, path] {
              m_lock = ChangeLock::acquire(path, [this] { m_waited = true; });
              m_done = true;
          })
    {
        for (int tries = 0; tries < 5000 && !m_waited; ++tries)
            std::this_thread::sleep_for(2ms);
    }
    // A thread must be joined before it is destroyed. This blocks until `acquire` returns, so the
    // lock waited for has to be released first.
    ~Waiter() { join(); }

    bool hasWaited() const { return m_waited; }
    bool isDone() const { return m_done; }
    // Gives the lock itself, so that a caller can look at it or release it. It may be called
    // again, since a thread that has been joined is left alone.
    std::unique_ptr<ChangeLock>& join()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_lock;
    }

private:
    // Written by the thread without protection, so it may only be read after the join.
    std::unique_ptr<ChangeLock> m_lock;
    std::atomic<bool> m_waited = false;
    std::atomic<bool> m_done = false;
    // Declared last so that the members above are ready before the thread starts to use them.
    std::thread m_thread;
};

/// What a run does when it saves: puts a new file in the archive's place.
void replace(VXCSTR archive, const char* name)
{
    // The new file is held while it still has its temporary name. Held only after the rename, it
    // would leave a moment in which another run could open the archive and lock it first.
    writeFile("new.tmp", "new");
    ChangeLock::holdReplacement(archive, L"new.tmp");
    ASSERT_EQ(rename("new.tmp", name), 0);
}

TEST_F(ChangeLockTest, ASecondRunWaitsUntilTheFirstIsDoneAndThenHoldsWhatTookThePlaceOfTheArchive)
{
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed);
        // The first round leaves an archive behind, which the second must not find.
        unlink("a.zip");
        if (existed)
            writeFile("a.zip", "old");
        std::unique_ptr<ChangeLock> first = ChangeLock::acquire(L"a.zip", {});
        ASSERT_TRUE(first);
        // An archive that is not there yet is held through its folder.
        EXPECT_EQ(isHeld("."), !existed);

        Waiter second(L"a.zip");
        EXPECT_TRUE(second.hasWaited());
        replace(L"a.zip", "a.zip");
        // The new archive is held as soon as it has the name, so nobody can come in between.
        EXPECT_TRUE(isHeld("a.zip"));
        // Time for the waiter to get through if it wrongly could, as when it takes the replaced
        // file for the archive.
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(second.isDone());

        first.reset();
        const std::unique_ptr<ChangeLock>& held = second.join();
        ASSERT_TRUE(held);
        // The waiter was queued on the old file or on the folder, neither of which stands for the
        // archive any more. It has to end up with the file that has the name now, and to let go of
        // the folder.
        EXPECT_TRUE(isHeld("a.zip"));
        EXPECT_FALSE(isHeld("."));
    }
}

TEST_F(ChangeLockTest, AnArchiveToBeMadeInAFolderThatSomeCannotListIsHeldThroughAFileBesideIt)
{
    // Whoever can list the folder holds it too, and must still keep out those who cannot.
    const auto takeTurns = [] {
        std::unique_ptr<ChangeLock> first = ChangeLock::acquire(L"drop/a.zip", {});
        ASSERT_TRUE(first);
        EXPECT_TRUE(isHeld("drop/.a.zip.lock"));
        Waiter second(L"drop/a.zip");
        EXPECT_TRUE(second.hasWaited());
        first.reset();
        ASSERT_TRUE(second.join());
        EXPECT_TRUE(isHeld("drop/.a.zip.lock"));
        // With the last holder gone, the file beside the archive must be removed as well.
        second.join().reset();
        struct stat status {};
        EXPECT_NE(stat("drop/.a.zip.lock", &status), 0);
    };
    // The mode asked for is 0333, write and search without read. A privileged user can list the
    // folder all the same, so the turns are taken once with the test's own rights and once without
    // privileges.
    ASSERT_EQ(mkdir("drop", S_IWUSR | S_IXUSR | S_IWGRP | S_IXGRP | S_IWOTH | S_IXOTH), 0);
    takeTurns();
    unprivileged(takeTurns);
}

/// A POSIX access list in the kernel's form, as setfacl gives a folder of mode 0750 with one more entry.
std::vector<unsigned char> accessList(std::uint16_t tag, std::uint16_t permissions, std::uint16_t mask)
{
    constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
    constexpr std::uint32_t kSomeone = 54322;
    // Owner 7, group 5 and others 0 make up the mode 0750. Only the added entry names somebody, so
    // the rest carry the undefined id.
    std::array<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>, 5> entries{{{0x01, 7, kUndefined},
                                                                                    {tag, permissions, kSomeone},
                                                                                    {0x04, 5, kUndefined},
                                                                                    {0x10, mask, kUndefined},
                                                                                    {0x20, 0, kUndefined}}};
    // The kernel wants them in the order of their tags.
    std::ranges::sort(entries);
    std::vector<unsigned char> list = {2, 0, 0, 0};
    // An entry takes 8 bytes, two for the tag, two for the permissions and four for the id, each
    // low byte first. With the 4 bytes at the front, five entries make a list of 44 bytes.
    for (const auto& [entryTag, entryPermissions, id] : entries) {
        for (const std::uint32_t value : {std::uint32_t{entryTag}, std::uint32_t{entryPermissions}})
            list.insert(list.end(), {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)});
        for (int shift = 0; shift < 32; shift += 8)
            list.push_back(static_cast<unsigned char>(id >> shift));
    }
    return list;
}

TEST_F(ChangeLockTest, AnAccessListThatLetsSomeoneWriteWhoCannotListTheFolderMakesItOneToHoldThroughAFile)
{
    constexpr std::uint16_t kUser = 0x02;
    constexpr std::uint16_t kGroup = 0x08;
    constexpr std::uint16_t kWriteSearch = 3;
    constexpr std::uint16_t kAll = 7;
    constexpr std::uint16_t kReadSearch = 5;
    struct Case {
        const char* what;
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint16_t mask;
        bool throughFile;
    };
    // The mask limits what named users and groups get: 3 with a mask of 5 leaves 1, which is
    // search alone. Such a user can make nothing in the folder, so no file is needed, and neither
    // is one for a user who can list the folder and hold it directly.
    const Case cases[] = {
        {"a user who may write and search", kUser, kWriteSearch, kAll, true},
        {"a group that may write and search", kGroup, kWriteSearch, kAll, true},
        {"a user whom the mask lets only search", kUser, kWriteSearch, kReadSearch, false},
        {"a user who may also list", kUser, kAll, kAll, false},
    };
    for (const Case& list : cases) {
        SCOPED_TRACE(list.what);
        ASSERT_EQ(mkdir("acl", S_IRWXU | S_IRGRP | S_IXGRP), 0);
        const std::vector<unsigned char> entries = accessList(list.tag, list.permissions, list.mask);
        // Not every file system keeps access lists, and without one there is nothing to test.
        if (setxattr("acl", "system.posix_acl_access", entries.data(), entries.size(), 0) != 0)
            GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
        {
            // The inner block ends the lock before its folder is deleted.
            const std::unique_ptr<ChangeLock> lock = ChangeLock::acquire(L"acl/a.zip", {});
            ASSERT_TRUE(lock);
            EXPECT_TRUE(isHeld("acl"));
            // The folder is held in every case, and the file is there in addition only where
            // somebody can write without listing.
            EXPECT_EQ(access("acl/.a.zip.lock", F_OK) == 0, list.throughFile);
        }
        m_folder.run("rm -rf acl");
    }
}

TEST_F(ChangeLockTest, TheFileBesideAnArchiveToBeMadeCanBeReadByAllWhateverTheUmask)
{
    ASSERT_EQ(mkdir("drop", 0), 0);
    // The mode is set apart from mkdir because chmod does not go through the umask.
    ASSERT_EQ(chmod("drop", S_IRWXU | S_IWGRP | S_IXGRP | S_IWOTH | S_IXOTH), 0);
    // A umask of 0777 takes every permission from a newly made file, so the lock has to set the
    // mode 0444 itself. Without read permission other users could not open the file to wait for
    // it. The umask belongs to the whole process and is put back at once.
    const mode_t before = umask(0777);
    const std::unique_ptr<ChangeLock> lock = ChangeLock::acquire(L"drop/a.zip", {});
    umask(before);
    struct stat status {};
    ASSERT_EQ(stat("drop/.a.zip.lock", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, S_IRUSR | S_IRGRP | S_IROTH);
    EXPECT_TRUE(isHeld("drop/.a.zip.lock"));
}

TEST_F(ChangeLockTest, ALockThatCannotBeTakenIsRaisedNamingTheFileAndNeverLeftOut)
{
    // `make` brings about the obstacle, `named` is the file that the exception must name and
    // `error` the system error that it must carry.
    struct Case {
        const char* what;
        std::function<void()> make;
        VXCSTR named;
        int error;
    };
    // In a folder that others may write without listing it, as a drop box.
    const Case cases[] = {
        {"an unreadable file beside it", [] { close(open("drop/.a.zip.lock", O_CREAT | O_WRONLY, 0)); },
         L"drop/.a.zip.lock", EACCES},
        {"a link beside it", [] { symlink("/nonexistent", "drop/.a.zip.lock"); }, L"drop/.a.zip.lock", ELOOP},
        {"a folder where the file beside it cannot be made", [] { chmod("drop", S_IXUSR | S_IXOTH); }, L"drop/a.zip",
         EACCES},
        {"an archive that can be neither read nor written", [] { close(open("drop/a.zip", O_CREAT | O_WRONLY, 0)); },
         L"drop/a.zip", EACCES},
    };
    for (const Case& fault : cases) {
        SCOPED_TRACE(fault.what);
        ASSERT_EQ(mkdir("drop", 0), 0);
        ASSERT_EQ(chmod("drop", S_IRWXU | S_IWOTH | S_IXOTH), 0);
        // Permission bits do not stop a privileged user, so the obstacles would have no effect
        // without this.
        unprivileged([&fault] {
            fault.make();
            try {
                ChangeLock::acquire(L"drop/a.zip", {});
                // Going on without a lock would be the worst outcome, so a return without an
                // exception counts as a failure.
                ADD_FAILURE() << "no failure";
            } catch (const VXFileException& failure) {
                EXPECT_EQ(failure.getFileName(), VXString(fault.named));
                EXPECT_EQ(failure.getSystemError(), static_cast<VXUINT32>(fault.error));
            }
        });
        m_folder.run("rm -rf drop");
    }
}

TEST_F(ChangeLockTest, NothingIsHeldWhereNoArchiveCanBeMade)
{
    // A missing folder gives a null pointer and no exception, so a caller has to expect both.
    EXPECT_FALSE(ChangeLock::acquire(L"missing/a.zip", {}));
}

TEST_F(ChangeLockTest, OnlyTheArchiveThatIsHeldKeepsItsReplacementHeld)
{
    writeFile("a.zip", "old");
    const std::unique_ptr<ChangeLock> lock = ChangeLock::acquire(L"a.zip", {});
    writeFile("other.tmp", "new");
    // The process holds a.zip and not b.zip, so this call has no effect. The next one names a.zip
    // by its absolute path, which must be recognized as the same archive.
    ChangeLock::holdReplacement(L"b.zip", L"other.tmp");
    EXPECT_FALSE(isHeld("other.tmp"));
    ChangeLock::holdReplacement(absolute(L"a.zip").c_str(), L"other.tmp");
    EXPECT_TRUE(isHeld("other.tmp"));
}

TEST_F(ChangeLockTest, OneRunThatMakesTwoArchivesInAFolderHoldsItOnceForBoth)
{
    // An archive and the self-extractor made of it, say: the second would otherwise wait for the first for ever.
    std::unique_ptr<ChangeLock> first = ChangeLock::acquire(L"a.zip", [] { throw std::runtime_error("waits"); });
    // Both archives are held through the same folder. The callbacks throw, so a lock that had to
    // wait for its own process would fail the test instead of blocking it.
    std::unique_ptr<ChangeLock> second = ChangeLock::acquire(L"a.exe", [] { throw std::runtime_error("waits"); });
    ASSERT_TRUE(first && second);
    // Whichever is done first, the other keeps the folder from other runs.
    first.reset();
    EXPECT_TRUE(isHeld("."));
    second.reset();
    EXPECT_FALSE(isHeld("."));
}

TEST_F(ChangeLockTest, ANameThatIsALinkIsHeldAsTheFileThatItLeadsToAndLosesTheLeftoversBesideThatFile)
{
    m_folder.run("mkdir real links && ln -s ../real/a.zip links/a.zip");
    // A name of the kind used for temporary copies beside the real file. Acquiring the lock
    // removes such leftovers, so the file is made anew in each round.
    const std::string leftover = SiblingName::make("real/a.zip");
    // The round without an archive comes first, since its replacement creates the file. There the
    // link leads nowhere yet, and the lock must still find the folder "real" through it.
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed);
        if (existed)
            writeFile("real/a.zip", "old");
        writeFile(leftover.c_str(), "part of a killed run's copy");
        std::unique_ptr<ChangeLock> lock = ChangeLock::acquire(L"links/a.zip", {});
        ASSERT_TRUE(lock);
        struct stat status {};
        EXPECT_NE(stat(leftover.c_str(), &status), 0);
        // A run on the real name waits for the one through the link.
        Waiter other(L"real/a.zip");
        EXPECT_TRUE(other.hasWaited());
        // What takes the place of the file that the link leads to stays held.
        replace(L"real/a.zip", "real/a.zip");
        EXPECT_TRUE(isHeld("real/a.zip"));
        lock.reset();
        EXPECT_TRUE(other.join());
    }
}

TEST_F(ChangeLockTest, AWaiterMayGiveUp)
{
    writeFile("a.zip", "old");
    const std::unique_ptr<ChangeLock> first = ChangeLock::acquire(L"a.zip", {});
    // The exception from the callback has to come out of `acquire` unchanged, and giving up must
    // not disturb the lock of the run that was waited for.
    EXPECT_THROW(ChangeLock::acquire(L"a.zip", [] { throw std::runtime_error("interrupted"); }), std::runtime_error);
    EXPECT_TRUE(isHeld("a.zip"));
}

} // namespace
