#include "FolderFixture.h"

#include "core/ScopeExit.h"
#include "fs/Descriptor.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXStat.h>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

namespace {

VXStat recordOf(mode_t mode, VXCSTR linkName = nullptr)
{
    VXStat stat(nullptr, VX_STAT_NONE);
    stat.setAttributes(vxAttributesOfMode(mode));
    stat.setLinkName(linkName);
    return stat;
}

/// For entries that are made without being opened.
VXUINT32 make(VXCSTR name, VXUINT32 create, const VXStat& stat)
{
    FILE* file = nullptr;
    const VXUINT32 result = FileSystem::openFile(&file, name, VX_OPEN_FOR_WRITE, VX_SHARE_NONE, create, 0, &stat);
    EXPECT_EQ(file, nullptr);
    return result;
}

class FileSystemTest : public FolderFixture {
protected:
    std::wstring fullPath(const std::wstring& path)
    {
        VXString result;
        m_system.getFullPath(result, path.c_str());
        return result.c_str();
    }

    FileSystem& m_system = *g_pFileSystem;
};

TEST_F(FileSystemTest, CreatesFoldersWithTheirParents)
{
    for (const VXCSTR name : {L"a/b/c/", L"a/b/c", L"d/./e", L"f//g", L"h/../i"}) {
        EXPECT_TRUE(m_system.createFolder(name)) << name;
        EXPECT_TRUE(m_system.isFolder(name)) << name;
    }
    m_folder.write("a/file", "");
    try {
        m_system.createFolder(L"a/file/x/y");
        ADD_FAILURE();
    } catch (const VXFileException& failure) {
        EXPECT_EQ(failure.getStatus(), VX_E_FILE_EXISTS);
        EXPECT_EQ(failure.getFileName(), L"a/file");
        EXPECT_EQ(failure.getSystemError(), VXUINT32{EEXIST});
    }
    m_folder.run("chmod 555 . a");
    unprivileged([&] {
        EXPECT_FALSE(m_system.createFolder(L"first/second"));
        EXPECT_RAISES(VX_E_FILE_ACCESS_DENIED, m_system.createFolder(L"a/new/deeper"));
    });
}

TEST_F(FileSystemTest, DeletingAFolderNeverFollowsALink)
{
    m_folder.write("kept/file", "data");
    m_folder.write("tree/sub/file", "");
    m_folder.run("ln -s kept link && ln -s ../../kept tree/sub/link && mkfifo tree/pipe");

    EXPECT_FALSE(m_system.isFolder(L"link"));
    EXPECT_RAISES(VX_E_FILE_ERROR, m_system.deleteFolder(L"link", true));
    EXPECT_RAISES(VX_E_FILE_ERROR, m_system.deleteFolder(L"link/", true));
    EXPECT_FALSE(m_system.deleteFolder(L"tree", false));
    EXPECT_TRUE(m_system.deleteFolder(L"tree", true));
    EXPECT_FALSE(m_folder.exists("tree"));
    EXPECT_EQ(m_folder.read("link/file"), "data");
}

TEST_F(FileSystemTest, DescribesFilesAndLinks)
{
    m_folder.write("d/.file", "0123456789");
    std::string longTarget;
    while (longTarget.size() < 3000)
        longTarget += "./";
    longTarget += "d/.file";
    m_folder.run("chmod 644 d/.file && ln -s nowhere dangling && ln -s " + longTarget + " link");

    VXUINT32 attributes = 0;
    EXPECT_TRUE(m_system.getFileAttributes(attributes, L"d/.file"));
    EXPECT_EQ(attributes, 0x81A40002);

    VXStat stat;
    VXStat link;
    ASSERT_TRUE(m_system.getFileStat(stat, L"link", &link));
    EXPECT_TRUE(S_ISREG(stat.getMode()));
    EXPECT_TRUE(S_ISLNK(link.getMode()));
    EXPECT_EQ(link.getName(), L"link");
    EXPECT_EQ(link.getSize(), 10u);
    EXPECT_EQ(link.getLinkName(), VXString(longTarget));
    ASSERT_TRUE(m_system.getFileStat(stat, L"d/.file", &link));
    EXPECT_EQ(link.getUsageMask(), VX_STAT_NONE);

    EXPECT_FALSE(m_system.getFileStat(stat, L"dangling"));
    EXPECT_EQ(stat.getUsageMask(), VX_STAT_NAME);
    ASSERT_TRUE(FileSystem::getEntryStat(stat, L"dangling"));
    EXPECT_EQ(stat.getLinkName(), L"nowhere");

    const auto file = FileSystem::getFileIdentity(L"d/.file", FileSystem::Links::keep);
    EXPECT_EQ(FileSystem::getFileIdentity(L"link", FileSystem::Links::follow), file);
    EXPECT_NE(FileSystem::getFileIdentity(L"link", FileSystem::Links::keep), file);
}

TEST_F(FileSystemTest, AppliesOwnerPermissionsAndDates)
{
    m_folder.write("file", "");
    m_folder.run("ln -s file link");
    const VXDate after2038(2040, 1, 1, 0, 0, 0);
    VXStat stat = recordOf(S_IFREG | 04777);
    stat.setModifyDate(after2038);
    stat.setUserID(geteuid() == 0 ? 54321 : geteuid());

    m_system.setFileStat(L"link", stat, VX_SET_STAT_NO_FOLLOW);
    EXPECT_NE(entry("file").st_mtime, after2038.getStdTime64());
    EXPECT_EQ(entry("file").st_uid, geteuid());

    m_system.setFileStat(L"link", stat, VX_SET_STAT_IGNORE_UMASK);
    EXPECT_EQ(entry("file").st_mode & ALLPERMS, 04777u);
    EXPECT_EQ(entry("file").st_uid, stat.getUserID());
    EXPECT_EQ(entry("file").st_mtime, after2038.getStdTime64());
    EXPECT_EQ(entry("file").st_atime, after2038.getStdTime64());

    m_system.setFileAttributes(L"file", 0777, 0);
    EXPECT_EQ(entry("file").st_mode & ALLPERMS, 0777 & ~std::stoul(m_folder.run("umask"), nullptr, 8));
    EXPECT_RAISES(VX_E_FILE_NOT_FOUND, m_system.setFileStat(L"missing", stat, 0));
}

TEST_F(FileSystemTest, MakesLinksAndSpecialFiles)
{
    m_folder.write("name", "old");
    for (const mode_t type : {S_IFIFO, S_IFSOCK, S_IFLNK}) {
        const VXStat stat = recordOf(type | 0600, L"target");
        EXPECT_NE(make(L"name", VX_CREATE_NEW, stat), VX_S_OK);
        EXPECT_EQ(make(L"name", VX_CREATE_ALWAYS, stat), VX_S_OK);
        EXPECT_EQ(entry("name").st_mode & S_IFMT, type);
        EXPECT_EQ(make(L"missing/name", VX_CREATE_NEW, stat), VX_E_FILE_PATH_NOT_FOUND);
    }
    EXPECT_EQ(make(L"x", VX_CREATE_NEW, recordOf(S_IFLNK)), VX_E_FILE_CANNOT_CREATE_LINK);
    EXPECT_EQ(make(L"x", VX_CREATE_NEW, recordOf(S_IFCHR)), VX_E_FILE_CANNOT_CREATE_DEVICE);

    const std::wstring tooLong(108, L's');
    EXPECT_EQ(make(tooLong.c_str(), VX_CREATE_NEW, recordOf(S_IFSOCK)), VX_E_FILE_CANNOT_CREATE_SOCKET);
    EXPECT_EQ(make(tooLong.c_str(), VX_OPEN_EXISTING, recordOf(S_IFSOCK)), VX_E_FILE_CANNOT_CONNECT);
    EXPECT_EQ(m_folder.run("ls"), "name\n");
}

TEST_F(FileSystemTest, AHardLinkToItselfKeepsTheFile)
{
    m_folder.write("file", "data");
    m_folder.write("other", "old");
    VXStat stat = recordOf(S_IFREG | 0644, L"file");
    stat.setLinkCount(2);
    EXPECT_EQ(make(L"./file", VX_CREATE_ALWAYS, stat), VX_S_OK);
    EXPECT_EQ(make(L"other", VX_CREATE_ALWAYS, stat), VX_S_OK);
    EXPECT_EQ(m_folder.read("other"), "data");
    EXPECT_EQ(entry("file").st_nlink, 2u);
}

TEST_F(FileSystemTest, ConnectsToASocket)
{
    const Descriptor listener(socket(AF_UNIX, SOCK_STREAM, 0));
    const sockaddr_un address{AF_UNIX, "socket"};
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const VXStat stat = recordOf(S_IFSOCK);
    EXPECT_EQ(make(L"socket", VX_OPEN_EXISTING, stat), VX_E_FILE_CANNOT_CONNECT);

    ASSERT_EQ(listen(listener.get(), 1), 0);
    FILE* file = nullptr;
    ASSERT_EQ(FileSystem::openFile(&file, L"socket", VX_OPEN_FOR_WRITE, 0, VX_OPEN_EXISTING, 0, &stat), VX_S_OK);
    fputc('x', file);
    EXPECT_TRUE(FileSystem::closeFile(file));
    char received = 0;
    EXPECT_EQ(read(Descriptor(accept(listener.get(), nullptr, nullptr)).get(), &received, 1), 1);
    EXPECT_EQ(received, 'x');
}

TEST_F(FileSystemTest, MovesOnlyWithinOneFileSystem)
{
    m_folder.write("from", "data");
    EXPECT_FALSE(m_system.moveFile(L"from", L"/proc/to"));
    EXPECT_TRUE(m_system.moveFile(L"from", L"to"));
    EXPECT_EQ(m_folder.read("to"), "data");
    EXPECT_RAISES(VX_E_FILE_NOT_FOUND, m_system.moveFile(L"from", L"to"));
}

TEST_F(FileSystemTest, MakesFullPaths)
{
    std::wstring deep = L"real";
    while (deep.size() < 3000)
        deep += L'/' + std::wstring(200, L'd');
    ASSERT_TRUE(m_system.createFolder(deep.c_str()));
    m_folder.run("ln -s real link");

    EXPECT_EQ(fullPath(L"link/new/"), absolute(L"real/new"));
    EXPECT_EQ(fullPath(deep + L"/new"), absolute(deep + L"/new"));
    EXPECT_EQ(fullPath(L"/no such name"), L"/no such name");
    EXPECT_RAISES(VX_E_FILE_NOT_FOUND, fullPath(L"missing/new"));

    VXString path;
    FileSystem::getFullPathNoResolveLinks(path, L"link/missing/../x");
    EXPECT_EQ(path.c_str(), absolute(L"link/x"));
}

TEST_F(FileSystemTest, TemporaryEntriesArePrivateAndFallBackToTheTemporaryFolder)
{
    const char* before = getenv("TMPDIR");
    const ScopeExit restore(
        [previous = std::string(before ? before : "/tmp")] { setenv("TMPDIR", previous.c_str(), 1); });
    m_folder.run("mkdir own fallback");
    setenv("TMPDIR", "fallback", 1);

    VXString name;
    EXPECT_EQ(m_system.getTempPath(name).c_str(), absolute(L"fallback"));
    EXPECT_TRUE(m_system.getTempName(name, L"own").startsWith(L"own/VX"));
    EXPECT_EQ(m_folder.run("ls own"), "");
    EXPECT_TRUE(m_system.createTempFolder(name, L"missing").startsWith(L"fallback/VX"));
    EXPECT_EQ(entry(vxNarrow(name).c_str()).st_mode, S_IFDIR | 0700u);

    setenv("TMPDIR", "", 1);
    FILE* file = nullptr;
    ASSERT_EQ(m_system.getTempFile(&file, name, nullptr), VX_S_OK);
    EXPECT_TRUE(name.startsWith(L"/tmp/VX"));
    EXPECT_EQ(entry(vxNarrow(name).c_str()).st_mode, S_IFREG | 0600u);
    FileSystem::closeFile(file);
    EXPECT_TRUE(m_system.deleteFile(name));

    setenv("TMPDIR", "missing", 1);
    EXPECT_RAISES(VX_E_FILE_NOT_FOUND, m_system.getTempName(name, L"missing too"));
}

TEST_F(FileSystemTest, ThePasswordDatabaseComesBeforeHome)
{
    const char* before = getenv("HOME");
    const ScopeExit restore([previous = std::string(before ? before : "")] { setenv("HOME", previous.c_str(), 1); });
    setenv("HOME", "/elsewhere", 1);
    const passwd* user = getpwuid(getuid());
    VXString home;
    EXPECT_TRUE(vxCreateFileSystem()->getUserDirectory(home));
    EXPECT_EQ(vxNarrow(home), user ? user->pw_dir : "/elsewhere");
}

TEST_F(FileSystemTest, OnlyBlockDevicesAreDrives)
{
    m_folder.run("mkfifo pipe");
    EXPECT_EQ(m_system.getDriveType(L"pipe"), VX_DRIVE_UNKNOWN);
    EXPECT_EQ(FileSystem::classifyDrive(S_IFCHR, makedev(2, 0)), VX_DRIVE_UNKNOWN);
    EXPECT_EQ(FileSystem::classifyDrive(S_IFBLK, makedev(2, 0)), VX_DRIVE_REMOVABLE);
    EXPECT_EQ(FileSystem::classifyDrive(S_IFBLK, makedev(11, 0)), VX_DRIVE_CDROM);
    EXPECT_EQ(FileSystem::classifyDrive(S_IFBLK, makedev(8, 1)), VX_DRIVE_FIXED);
}

} // namespace
