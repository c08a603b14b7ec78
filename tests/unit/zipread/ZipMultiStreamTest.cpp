/*
 * Writes archives split into three segments, then checks the file names, the data and what is left
 * after a failure. streamOf() opens a set for writing or reading, writeSet() fills and closes one,
 * and expectSet() reads one back, starting from its end record. Volumes replaces the file system
 * where folders have to act as removable disks or a file must not be renamed. The segments are
 * real files in the test's folder, so shell commands can list and remove them.
 */
#include "zip/read/ZipMultiStream.h"
#include "fs/FileSystem.h"
#include "support/StringStream.h"
#include "support/ZipTesting.h"
#include "zip/records/ZipCentralDirEnd.h"

namespace {

constexpr VXUINT64 kSegmentSize = 20000;

/// The real file system, except that every folder is a removable volume of its own.
class Volumes final : public VXFileSystem {
public:
    VX_DRIVE_TYPE getDriveType(VXCSTR) override { return VX_DRIVE_REMOVABLE; }
    // A volume that has no label yet gets an empty one through operator[].
    void getVolumeLabel(VXString& label, VXCSTR root) override { label = labels[root]; }
    void setVolumeLabel(VXCSTR root, VXCSTR label) override { labels[root] = label; }
    VXBOOL getFreeSpace(VXCSTR root, VXUINT64& bytes) override
    {
        // One byte free on the volume named "full", and 1 MiB on the others, which is ample for a
        // segment of 20,000 bytes.
        bytes = vxView(root).ends_with(L"full/") ? 1 : 1 << 20;
        return true;
    }
    // Refusing each move forces a finished segment to be copied to its place.
    VXBOOL moveFile(VXCSTR, VXCSTR) override { return false; }

    VXBOOL deleteFile(VXCSTR name) override { return g_pFileSystem->deleteFile(name); }
    VXBOOL getFileStat(VXStat& stat, VXCSTR name, VXStat*) override { return g_pFileSystem->getFileStat(stat, name); }
    void getFullPath(VXString& path, VXCSTR name) override { g_pFileSystem->getFullPath(path, name); }

    // Calls that the tests do not expect raise an error instead of returning a made-up answer. As
    // unexpected() is noreturn, these functions need no return value.
    VXBOOL isUnicodeAPI() override { unexpected(); }
    VXBOOL isFolder(VXCSTR) override { unexpected(); }
    VXBOOL createFolder(VXCSTR, const VXStat*) override { unexpected(); }
    VXBOOL deleteFolder(VXCSTR, VXBOOL) override { unexpected(); }
    VXBOOL getFileAttributes(VXUINT32&, VXCSTR) override { unexpected(); }
    void setFileAttributes(VXCSTR, VXUINT32, VXUINT32) override { unexpected(); }
    void setFileStat(VXCSTR, const VXStat&, VXUINT32) override { unexpected(); }
    void getShortPath(VXString&, VXCSTR) override { unexpected(); }
    VXString& getCurrentFolder(VXString&) override { unexpected(); }
    VXBOOL getUserDirectory(VXString&, VXUINT32) override { unexpected(); }
    VXString& getTempPath(VXString&) override { unexpected(); }
    VXString& getTempName(VXString&, VXCSTR) override { unexpected(); }
    VXUINT32 getTempFile(FILE**, VXString&, VXCSTR, VXUINT32) override { unexpected(); }

    // Keyed by the root path. The labels live only in this object, so a spanned set must be read
    // with the same instance that wrote it.
    std::map<VXString, VXString> labels;

private:
    [[noreturn]] static void unexpected() { vxRaise(VX_E_INVALID_SEQUENCE); }
};

class ZipSegments : public ZipFixture {
protected:
    VXPtr<ZipMultiStream> streamOf(const std::string& name, VXUINT16 flags, VXFileSystem* fileSystem = nullptr)
    {
        return ZipMultiStream::create(context, folder.widePath(name), nullptr,
                                      flags & ZipMultiStream::FLAG_CREATE ? kSegmentSize : VXUINT64_MAX, flags, nullptr,
                                      nullptr, fileSystem);
    }

    /// Three segments, which end as an empty archive does.
    void writeSet(ZipMultiStream& set)
    {
        // The marker and the data make 4 + 40,100 = 40,104 bytes: two full segments of 20,000 and
        // 104 bytes in a third, where the end record follows.
        vxWriteFully(&set, bytesOf("PK00" + data));
        ZipCentralDirEnd end;
        // The end record names the segment that the directory is in, so the segment may be asked
        // for only after all the data are written.
        end.setDirectorySegment(set.getSegment());
        end.write(&set, true);
        set.close();
    }

    void expectSet(ZipMultiStream& set)
    {
        ZipCentralDirEnd end;
        // The segment count comes from the end record, so without it the helper stops here. ASSERT
        // leaves only this function; the calling test goes on.
        ASSERT_TRUE(set.loadCentralDirEnd(end));
        EXPECT_EQ(set.getSegmentCount(), 3U);
        set.seek(0, VX_SEEK_DIR_BEGIN, 0);
        // The marker written as PK00 has to read PK\7\8 once the set has more than one segment.
        EXPECT_TRUE(readToEnd(&set).starts_with("PK\7\x08" + data));
    }

    const std::string data = randomBytes(2 * kSegmentSize + 100);
};

} // namespace

TEST_F(ZipSegments, ASplitSetGetsItsNames)
{
    // An extension .zip in either case is replaced by .z01 and so on, while another one is kept
    // and added to. With FLAG_SFX the first segment takes the given name and the last one gets
    // .zip.
    const struct {
        const char* name;
        VXUINT16 flags;
        const char* files;
    } cases[] = {{"a.ZIP", 0, "a.ZIP\na.z01\na.z02\n"},
                 {"a.tar", 0, "a.tar\na.tar.z01\na.tar.z02\n"},
                 {"a.exe", ZipMultiStream::FLAG_SFX, "a.exe\na.z02\na.zip\n"}};
    for (const auto& [name, flags, files] : cases) {
        writeSet(*streamOf(name, ZipMultiStream::FLAG_CREATE | flags));
        // The C locale fixes the sort order, which the expected lists rely on.
        EXPECT_EQ(folder.run("LC_ALL=C ls"), files);
        expectSet(*streamOf(name, 0));
        folder.run("rm *");
    }
}

TEST_F(ZipSegments, AFinishedSegmentIsCopiedWhereItCannotBeRenamed)
{
    const auto set = streamOf("a.zip", ZipMultiStream::FLAG_CREATE, vxMake<Volumes>());
    writeSet(*set);
    expectSet(*streamOf("a.zip", 0));
    // Even after close() the set knows its files and can remove them all.
    set->deleteFiles();
    EXPECT_EQ(folder.run("ls"), "");
}

TEST_F(ZipSegments, AFileThatIsInTheWayIsNeitherOverwrittenNorDeleted)
{
    folder.write("a.zip", "precious");
    // The last segment of this set would be called a.zip, the name already taken.
    const auto set = streamOf("a.exe", ZipMultiStream::FLAG_CREATE | ZipMultiStream::FLAG_SFX);
    EXPECT_RAISES(VX_E_STREAM_FULL, writeSet(*set));
    set->deleteFiles();
    EXPECT_EQ(folder.read("a.zip"), "precious");
}

TEST_F(ZipSegments, ASpannedSetLabelsItsVolumesAndRefusesUnfitOnes)
{
    const auto volumes = vxMake<Volumes>();
    const VXUINT16 spanning = ZipMultiStream::FLAG_CREATE | ZipMultiStream::FLAG_SPAN;
    folder.run("mkdir 1 2 3 4 full");
    // The first segment goes to 1 directly. For the second the listener offers 1, which is in use,
    // and "full", which has no room, before 2 is accepted; 3 takes the last.
    listener->folders = {folder.path("1"), folder.path("full"), folder.path("2"), folder.path("3")};
    writeSet(*streamOf("1/a.zip", spanning, volumes));
    EXPECT_EQ(listener->volumeErrors, (std::vector{VX_SPLIT_ERROR_VOLUME_USED, VX_SPLIT_ERROR_VOLUME_FULL}));
    EXPECT_EQ(volumes->labels[folder.widePath("1/")], L"VXBACK# 001");

    // Reading starts at 3 with the end record and then needs the first volume. The listener offers
    // 2 first, which has to be turned down.
    listener->folders = {folder.path("2"), folder.path("1"), folder.path("2"), folder.path("3")};
    expectSet(*streamOf("3/a.zip", 0, volumes));

    // A listener that gives up, and none at all, both end the set.
    EXPECT_RAISES(VX_E_STREAM_FULL, writeSet(*streamOf("1/b.zip", spanning, volumes)));
    context->setSplitListener(nullptr);
    EXPECT_RAISES(VX_E_STREAM_FULL, writeSet(*streamOf("4/c.zip", spanning, volumes)));
}

TEST_F(ZipSegments, ASplitSetIsSeenByItsNamesOnlyWhenComplete)
{
    enum class End {
        complete,
        givenUp,
        lastNameTaken
    };
    const struct {
        const char* name;
        VXUINT16 flags;
        const char* files;
    } cases[] = {{"a.zip", 0, "a.z01\na.z02\na.zip\n"}, {"a.exe", ZipMultiStream::FLAG_SFX, "a.exe\na.z02\na.zip\n"}};
    for (const auto& [name, flags, files] : cases) {
        for (const End end : {End::complete, End::givenUp, End::lastNameTaken}) {
            SCOPED_TRACE(name + std::to_string(static_cast<int>(end)));
            const auto set = streamOf(name, ZipMultiStream::FLAG_CREATE | flags);
            vxWriteFully(set, bytesOf("PK00" + data));
            // Two finished segments and the one in progress, none of them under any name, so that a kill leaves none.
            EXPECT_EQ(folder.run("ls"), "");
            if (end == End::givenUp) {
                set->deleteFiles();
                EXPECT_EQ(folder.run("ls"), "");
                continue;
            }
            // The same ending as in writeSet(), but without close(), so that its outcome can be
            // tested separately.
            ZipCentralDirEnd records;
            records.setDirectorySegment(set->getSegment());
            records.write(set, true);
            if (end == End::lastNameTaken) {
                // Placed only now, after the data are written, so the clash can show only when
                // close() gives the segments their names.
                folder.write("a.zip", "precious");
                EXPECT_RAISES(VX_E_FILE_EXISTS, set->close());
                // Names that the failed close() may already have given must be taken back, leaving
                // just the foreign file.
                set->deleteFiles();
                EXPECT_EQ(folder.run("ls"), "a.zip\n");
                EXPECT_EQ(folder.read("a.zip"), "precious");
            } else {
                set->close();
                EXPECT_EQ(folder.run("LC_ALL=C ls"), files);
                expectSet(*streamOf(name, 0));
            }
            // Empties the folder for the next round. The branch that gives up skips this, as it
            // has just found the folder empty.
            folder.run("rm *");
        }
    }
}
