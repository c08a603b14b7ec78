// Archives that try to reach out of the destination.

#include "support/ArchiveTesting.h"

#include <Arcavel/VXItemFilter.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using Records = std::map<std::string, std::array<std::int64_t, 5>>;

/// Writes a.zip, a.tar and a.tgz with the entries that its arguments name: "file", "folder/", "symbolic>target" and
/// "hard=target". An "@" stands for the absolute path of the working folder.
constexpr std::string_view kWriteArchives = R"(
import io, os, re, struct, sys, tarfile, warnings, zipfile
warnings.simplefilter('ignore')
with zipfile.ZipFile('a.zip', 'w') as zip, tarfile.open('a.tar', 'w') as tar, tarfile.open('a.tgz', 'w:gz') as tgz:
    for entry in sys.argv[1:]:
        name, kind, target = re.match('([^>=]*)([>=]?)(.*)', entry.replace('@', os.getcwd())).groups()
        kind = kind or ('/' if name.endswith('/') else '')
        data = b'' if kind else b'from the archive'
        header = tarfile.TarInfo(name)
        header.type = {'': tarfile.REGTYPE, '/': tarfile.DIRTYPE, '>': tarfile.SYMTYPE, '=': tarfile.LNKTYPE}[kind]
        header.mode, header.size, header.linkname, header.mtime = 0o755, len(data), target, 10**9
        for archive in tar, tgz:
            archive.addfile(header, io.BytesIO(data))
        header = zipfile.ZipInfo(name)
        header.external_attr = {'': 0o100755, '/': 0o40755, '>': 0o120755, '=': 0o100755}[kind] << 16
        header.external_attr |= {'/': 0x10, '=': 0x800}.get(kind, 0)
        if target:
            header.extra = struct.pack('<HHIIHH', 0xD, 12 + len(target), 10**9, 10**9, 0, 0) + target.encode()
        zip.writestr(header, target if kind == '>' else data)
)";

class HostileArchive : public ArchiveFixture {
protected:
    void writeArchives(const std::string& entries)
    {
        folder.write("write.py", kWriteArchives);
        folder.run("echo '" + entries + "' | xargs python3 write.py");
    }

    /// Calls `check` after each way of extracting into box/in, which starts with `links`. Nothing else may change.
    void extractEveryWay(const FileContents& links, const std::function<void()>& check)
    {
        for (const std::string each : {"a.zip", "a.tar", "a.tgz", "piped zip", "piped tar"}) {
            way = each;
            SCOPED_TRACE(way);
            newContext();
            fs::remove_all(folder.path("box"));
            folder.write("box/out/file", "mine");
            fs::create_directory(folder.path("box/in"));
            fs::permissions(folder.path("box/out"), fs::perms::owner_all);
            for (const auto& [name, target] : links)
                fs::create_symlink(target, folder.path("box/in/" + name));
            const auto before = describeOutside();
            if (way.starts_with("piped"))
                extractPiped("a." + way.substr(6), vxDetectArchiveFileExt(VXString("a." + way.substr(6))), "box/in");
            else
                extractTo(openFile(way), "box/in");
            EXPECT_EQ(describeOutside(), before);
            check();
        }
    }

    std::string way; ///< The one being tried.

    Records describeOutside() const
    {
        Records entries;
        for (const std::string parent : {"box", "box/out"}) {
            for (const fs::path& path : fs::directory_iterator(folder.path(parent))) {
                struct stat status {};
                if (path.filename() != "in" && lstat(path.c_str(), &status) == 0) {
                    entries[path] = {status.st_mode, std::int64_t(status.st_nlink), status.st_size, status.st_mtime,
                                     status.st_ctim.tv_nsec};
                }
            }
        }
        return entries;
    }
};

class HostileEntries : public HostileArchive, public testing::WithParamInterface<std::string> {};

TEST_P(HostileEntries, ChangeNothingOutsideAndSpareTheOthers)
{
    writeArchives("first " + GetParam() + " zz/last");
    for (const VXUINT16 links : {VXUINT16{0}, VX_ITEM_OPTION_FOLLOW_SYMLINKS, VX_ITEM_OPTION_HARD_LINKS}) {
        SCOPED_TRACE(links);
        itemOptions->setOptionFlags(links);
        extractEveryWay({}, [&] {
            EXPECT_EQ(folder.read("box/in/first"), "from the archive");
            EXPECT_EQ(folder.read("box/in/zz/last"), "from the archive");
        });
    }
}

INSTANTIATE_TEST_SUITE_P(
    , HostileEntries,
    testing::Values(
        "../out/file ../new a/../../out/file a/b/../../../out/new ../out/ ../made/",
        "@/box/out/file @/box/new @/box/out/ //@/box/out/file", ".. ../ a/.. a/../../ ..>out ..\\\\out\\\\file",
        "link>../out link/file link/new link/made/ link/", "link>@/box/out link/file link/deep/new link/",
        "link>../out/file link dangling>../out/new dangling", "dir/ dir>../out dir/file",
        "a/up>.. a/out>up/../out a/out/file b>a/up/.. b/new", "hard=../out/file hard other=@/box/out/file other",
        "link>../out hard=link/file hard", "link>../out/file hard=link hard",
        "a/link>../first twin=a/link twin deep/er/up>../.. up=deep/er/up up/new",
        "file file>../out/file hard=file hard", "a>b b>a a/file self>self self/file", "a=b b=a self=self",
        "dir/file dir/again=dir dir/loop>. dir/up>../dir", "b>../out a>b a/file a/new c>a/../b c/file",
        "link>../out link/new=first link/file=first link/made/=first", "slash/>../out slash/file slash/new"));

TEST_F(HostileArchive, ALinkFromAnEarlierArchiveIsNoWayOut)
{
    folder.write("out/file", "mine");
    writeArchives("link>../out inner>real real/");
    extractTo(openFile("a.tar"), "in");
    writeArchives("link/ link/file link/new inner/file");
    const std::string before = folder.run("ls -la --full-time out");
    for (const std::string name : {"a.zip", "a.tar", "a.tgz"}) {
        listener->events.clear();
        folder.run("rm -f in/real/file");
        extractTo(openFile(name), "in");
        EXPECT_EQ(folder.run("ls -la --full-time out"), before) << name;
        EXPECT_EQ(std::ranges::count(listener->results(VX_PROGRESS_EXTRACT_FILE), VX_E_FILE_ACCESS_DENIED), 3) << name;
        EXPECT_TRUE(folder.exists("in/real/file")) << name;
    }
}

TEST_F(HostileArchive, LinksThatGoRoundInCirclesAreReportedAndSkipped)
{
    writeArchives("a=b b=a self=self dir/file dir/again=dir up>. up/file");
    itemOptions->setOptionFlags(VX_ITEM_OPTION_HARD_LINKS | VX_ITEM_OPTION_FOLLOW_SYMLINKS);
    extractEveryWay({}, [&] {
        const std::vector<VXUINT32> results = listener->results(VX_PROGRESS_RESOLVE_LINK);
        // Without its directory, a ZIP archive has no links, only files.
        EXPECT_EQ(results.empty(), way == "piped zip");
        for (const std::string name : {"a", "b", "self", "dir/again"})
            EXPECT_EQ(folder.exists("box/in/" + name), way == "piped zip") << name;
        EXPECT_EQ(std::ranges::count(results, VX_E_FAIL), std::ssize(results));
        EXPECT_EQ(folder.read("box/in/dir/file"), "from the archive");
    });
}

TEST_F(HostileArchive, ALinkAtTheTargetIsReplacedNotFollowed)
{
    writeArchives("name dangling");
    extractEveryWay({{"name", "../out/file"}, {"dangling", "../out/new"}},
                    [&] { EXPECT_EQ(folder.run("cd box/in && find . -type f | sort"), "./dangling\n./name\n"); });
}

TEST_F(HostileArchive, TheUsersOwnLinkedFolderIsFollowed)
{
    writeArchives("a>b mine/file");
    fs::create_directory(folder.path("elsewhere"));
    extractEveryWay({{"mine", "../../elsewhere"}}, [&] { EXPECT_TRUE(fs::remove(folder.path("elsewhere/file"))); });
}

/// Would rather end the run than replace anything.
class NeverReplacing final : public VXItemFilterListener {
public:
    VXUINT32 onFilterItem(VXArchiveRootFolder*, VXCSTR, VXStat&, FILTER_ACTION) override { return VX_S_OK; }
    VXUINT32 onReplaceItem(VXArchiveRootFolder*, VXCSTR, const VXStat&, const VXStat&, FILTER_ACTION,
                           VXString&) override
    {
        return VX_E_ABORT;
    }
};

TEST_F(HostileArchive, AFileNamedLikeItsOwnFolderIsRefusedWithoutAQuestion)
{
    writeArchives("first . dir/. zz/last");
    itemOptions->setOverwrite(VX_OVERWRITE_PROMPT);
    for (const std::string name : {"a.zip", "a.tar", "a.tgz"}) {
        newContext();
        context->setFilterListener(vxMake<NeverReplacing>());
        folder.run("rm -rf in && mkdir in");
        extractTo(openFile(name), "in");
        EXPECT_EQ(folder.run("cd in && find . -type f | sort"), "./first\n./zz/last\n") << name;
        EXPECT_EQ(std::ranges::count(listener->results(VX_PROGRESS_EXTRACT_FILE), VX_E_FILE_ACCESS_DENIED), 2) << name;
    }
}

TEST_F(HostileArchive, TheArchiveDoesNotOverwriteItself)
{
    writeArchives("a.zip a.tgz");
    for (const std::string name : {"a.tgz", "a.zip"}) {
        folder.run("rm -rf in && mkdir in && cp " + name + " in");
        newContext();
        EXPECT_EQ(extractTo(openFile("in/" + name), "in"), 1U);
        EXPECT_EQ(std::ranges::count(listener->results(VX_PROGRESS_EXTRACT_FILE), VX_E_FILE_ACCESS_DENIED), 1);
        EXPECT_EQ(folder.read("in/" + name), folder.read(name));
    }
}

} // namespace
