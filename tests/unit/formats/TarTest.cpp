/*
 * Checks reading and writing of tar archives against tar, bsdtar and Python's tarfile. Most tests
 * build an archive in the fixture's folder, take it through the library and compare the resulting
 * files, links and dates with what was put in. The same archive is often read from a file, in one
 * pass through its compression and from a pipe, since a reader that cannot go back has to reach
 * the same result. The helpers work together through fixed names: `makeTree` fills "tree", and
 * `writeWithPython` makes the a.tar that `extractInEveryPass` then compresses and reads.
 */
#include "support/ArchiveTesting.h"
#include "support/StringStream.h"

namespace {

// Headers and data both take up whole blocks of this size: an entry of 700 bytes has a header
// block and two data blocks, 1536 bytes in all.
constexpr size_t kBlockSize = 512;

// An archive name with the matching option of the tar programs and the matching type, so that one
// loop covers plain and compressed archives.
struct Wrapping {
    std::string name;
    std::string option; ///< Of the tar programs.
    VX_ARCHIVE_TYPE type;
};

const Wrapping kWrappings[] = {
    {"a.tar", "", VX_ARCHIVE_TYPE_TAR}, {"a.tgz", "-z", VX_ARCHIVE_TYPE_TGZ}, {"a.tar.bz2", "-j", VX_ARCHIVE_TYPE_TBZ}};

class Tar : public ArchiveFixture {
protected:
    /// Fills the folder "tree" with names and links around every limit of the header's fields.
    void makeTree()
    {
        // Three folders of 90 characters with their slashes make 273, more than the 100 of a ustar
        // name and the 155 of its prefix can hold together, so such a path needs an extension
        // record.
        const std::string deep = std::string(90, 'd') + "/" + std::string(90, 'e') + "/" + std::string(90, 'f') + "/";
        // The name field holds 100 characters, so 99, 100 and 101 lie around its limit, while 255
        // is the longest file name that common file systems take. Each file has a size of its own,
        // from 300 to 76,500 bytes.
        for (const size_t length : {1, 99, 100, 101, 255})
            folder.write("tree/" + std::string(length, 'n'), randomText(length * 300, length));
        // The data fill one block exactly, so no padding follows them.
        folder.write("tree/" + deep + "file", randomBytes(kBlockSize));
        // At 181 characters the path is too long for the name field alone, but the slash divides
        // it into 90 for the prefix and 90 for the name.
        folder.write("tree/" + std::string(90, 'd') + "/" + std::string(90, 'x'), "fits once it is split");
        folder.write("tree/empty", "");
        // The link targets have limits of their own: "n" is short, while the path of the deep file
        // has 277 characters against the 100 of the link field. The deep file gets three names in
        // all, two of them hard links made from each other.
        folder.run("cd tree && mkdir -m 750 hollow && mkfifo pipe && chmod 640 empty && ln n short-twin && ln " + deep +
                   "file long-twin && ln long-twin " + deep + "twin && ln -s n short-link && ln -s " + deep +
                   "file long-link && ln -s ../../../" + deep + "file " + deep + "link");
    }

    /// Runs Python statements that add to the pax archive `tar`, which is a.tar. Without data, a size is only written
    /// in the header. `openArguments` go to `tarfile.open`.
    void writeWithPython(const std::string& statements, const std::string& openArguments = "")
    {
        // Only the first line of the statements is indented to stand inside the `with` block, so
        // they must be one line, joined by semicolons. A `size` among the fields replaces the
        // length of the data.
        folder.write("write.py", "import io, tarfile\n"
                                 "def add(name, data, **fields):\n"
                                 "    header = tarfile.TarInfo(name)\n"
                                 "    for key, value in {'size': len(data), **fields}.items():\n"
                                 "        setattr(header, key, value)\n"
                                 "    tar.addfile(header, io.BytesIO(data) if data else None)\n"
                                 "with tarfile.open('a.tar', 'w'" +
                                     openArguments + ") as tar:\n    " + statements);
        folder.run("python3 write.py");
    }

    /// Extracts a.tar three ways: from the file, as a.tar.gz in one pass, and from a pipe; returns the three folders.
    std::vector<std::string> extractInEveryPass()
    {
        // gzip does not write over an existing a.tar.gz without being forced, so this can be
        // called once in a test's folder. The option -k keeps a.tar for the other two passes.
        folder.run("gzip -k a.tar");
        extractTo(openFile("a.tar"), "out");
        extractTo(openFile("a.tar.gz"), "one-pass");
        extractPiped("a.tar", VX_ARCHIVE_TYPE_TAR, "piped");
        return {"out", "one-pass", "piped"};
    }

    /// Whether opening and extracting come to an end without any complaint, also of damage where a header was due.
    bool readsCleanly(const std::string& bytes, VX_ARCHIVE_TYPE type, VXUINT32 optionFlags)
    {
        archiveOptions->setFlags(optionFlags);
        // Events pile up over calls, and damage reported for an earlier input would otherwise
        // count against this one.
        std::erase_if(listener->events, [](const auto& event) { return event.kind == VX_PROGRESS_INVALID_ITEM_NAME; });
        return statusOf([&] {
                   const auto archive =
                       vxOpenArchiveStream(session, context, vxMake<StringStream>(bytes), type, archiveOptions);
                   // No archive at all means that the bytes were not recognized. It is raised here
                   // so that it counts as a failure like the others.
                   VX_RAISE_IF(!archive, VX_E_FAIL);
                   extractAll(archive);
               }) == VX_S_OK &&
               failures.empty() && listener->results(VX_PROGRESS_INVALID_ITEM_NAME).empty();
    }
};

TEST_F(Tar, ReadsWhatOtherProgramsWrite)
{
    makeTree();
    const std::string expected = describe("tree");
    // The GNU and pax formats store long names and link targets in different kinds of records, so
    // both are read from both programs.
    for (const std::string program : {"tar --format=gnu", "tar --format=pax", "bsdtar", "bsdtar --format=gnutar"}) {
        for (const auto& [name, option, type] : kWrappings) {
            SCOPED_TRACE(program + " " + name);
            // Written to standard output, bsdtar pads even compressed data to whole records.
            folder.run("rm -rf out piped && " + program + " " + option + " -cf " + name + " -C tree . && " + program +
                       " " + option + " -cf - -C tree . > to-standard-output");
            extractTo(openFile(name), "out");
            EXPECT_EQ(describe("out"), expected);
            extractPiped("to-standard-output", type, "piped");
            EXPECT_EQ(describe("piped"), expected);
        }
    }
}

TEST_F(Tar, WritesWhatOtherProgramsRead)
{
    makeTree();
    const std::string expected = describe("tree");
    // The tree has an empty folder and hard links, which the archive must keep for the two
    // descriptions to agree.
    itemOptions->setOptionFlags(VX_ITEM_OPTION_STORE_FOLDERS | VX_ITEM_OPTION_HARD_LINKS);
    std::vector<Wrapping> wrappings(std::begin(kWrappings), std::end(kWrappings));
    // The GNU type is only added for writing, as reading that format is covered by the test above.
    wrappings.push_back({"gnu.tar", "", VX_ARCHIVE_TYPE_TAR_GNU});
    for (const auto& [name, option, type] : wrappings) {
        const VXDelayArchivePtr archive = newArchive(type);
        add(archive, "tree/*");
        withPipe("cat > piped", "w", [&](VXStream* pipe) {
            archive->saveCopyStream(context, pipe, type, nullptr, nullptr, VX_ITEM_SORT_NONE);
        });
        save(archive, name);
        for (const std::string program : {"tar", "bsdtar"}) {
            for (const std::string& file : {name, std::string("piped")}) {
                SCOPED_TRACE(program + " " + name + " " + file);
                // Error output is joined to the result, which must be empty, so even a warning
                // from the other program fails the test. The option -p restores the stored modes
                // whatever the umask.
                EXPECT_EQ(folder.run("rm -rf out && mkdir out && " + program + " " + option + " -xpf " + file +
                                     " -C out 2>&1"),
                          "");
                EXPECT_EQ(describe("out"), expected);
            }
        }
    }
}

TEST_F(Tar, AnUpdateKeepsLinksAndTheDataOfTheirDeletedTarget)
{
    makeTree();
    for (const auto& [name, option, type] : kWrappings) {
        SCOPED_TRACE(name);
        // Sorting puts "n" before "short-twin", so tar stores the data under "n" and the twin as a
        // link to it. Once "n" is deleted, the data have to pass to the twin, as they do in
        // "expected" after the rm.
        folder.run("rm -rf out expected && mkdir out && cp -a tree expected && rm expected/n && tar --sort=name " +
                   option + " -cf " + name + " -C tree .");
        const VXDelayArchivePtr archive = edit(name);
        archive->modifyItemFlags(context, archive->findItem(L"n", VX_ITEM_FLAG_NON_FOLDER), VX_ITEM_FLAG_DELETED, 0,
                                 false);
        // Saved without a name, the archive replaces the file that it was opened from, which tar
        // reads next.
        save(archive);
        folder.run("tar -xpf " + name + " -C out");
        EXPECT_EQ(describe("out"), describe("expected"));
    }
}

TEST_F(Tar, ACutOrDamagedArchiveNeverPassesForGood)
{
    folder.write("first", randomBytes(700));
    folder.write("second", randomText(700));
    folder.run("tar -cf a.tar first second && gzip < a.tar > a.tgz && bzip2 < a.tar > a.tar.bz2");
    // The second round makes the reader go through in one pass, where damage may come to light at
    // another point than when it can seek.
    for (const VXUINT32 flags : {0U, VX_ARCHIVE_OPTION_SEQUENTIAL}) {
        for (const auto& [name, option, type] : kWrappings) {
            SCOPED_TRACE(name + (flags ? " in one pass" : ""));
            // Both entries take 3 blocks, so in the plain archive the second header starts at byte
            // 1536 and the entries end at 3072. Cuts up to 3071 are tried, among them those that
            // only shorten the padding after the data, and just the one at 1536 may pass.
            const std::string whole = folder.read(name);
            EXPECT_TRUE(readsCleanly(whole, type, flags));
            // A plain archive that ends between two entries cannot be told from a complete one.
            const bool plain = type == VX_ARCHIVE_TYPE_TAR;
            // The size field at the end of a gzip file is not needed: the checksum before it vouches for the data.
            const size_t needed = plain ? 6 * kBlockSize : whole.size() - (type == VX_ARCHIVE_TYPE_TGZ ? 4 : 0);
            for (size_t size = 1; size < needed; ++size)
                EXPECT_EQ(readsCleanly(whole.substr(0, size), type, flags), plain && size == 3 * kBlockSize) << size;

            std::string damaged = whole;
            // In the plain archive this is the first byte of the second header, so the checksum of
            // that header no longer agrees. In the others it is a byte of the checksum over the
            // data.
            damaged[plain ? 3 * kBlockSize : whole.size() - (type == VX_ARCHIVE_TYPE_TGZ ? 8 : 2)] ^= 1;
            EXPECT_FALSE(readsCleanly(damaged, type, flags));
        }
    }
}

TEST_F(Tar, GoesOnThroughFurtherCompressedMembers)
{
    // The header and 5000 bytes of data take up 5632 bytes, so the first split at 3000 falls
    // inside the file's data and the reader must go on in the next member in the middle of an
    // entry.
    const FileContents files = {{"file", randomText(5000)}};
    folder.write("file", files.at("file"));
    folder.run("tar -cf a.tar file && split -b 3000 --filter=gzip a.tar > a.tgz"
               " && split -b 3000 --filter=bzip2 a.tar > a.tbz");
    EXPECT_EQ(extractAll(openFile("a.tgz")), files);
    EXPECT_EQ(extractAll(openFile("a.tbz")), files);
}

TEST_F(Tar, TheLastEntryOfARepeatedNameTakesItWithItsOwnData)
{
    // As an update appends it; the earlier one is longer, so that its size would carry the later one off.
    writeWithPython("add('twice', b'1' * 2000); add('twice', b'2'); add('after', b'3')");
    folder.run("gzip -k a.tar");
    extractPiped("a.tar", VX_ARCHIVE_TYPE_TAR, "piped");
    // The contents have no line ends, so "2" from the later entry and "3" run together as "23".
    // Any of the 2000 ones left over from the earlier entry would show here.
    EXPECT_EQ(folder.run("ls piped && cat piped/twice piped/after"), "after\ntwice\n23");
    extractTo(openFile("a.tar.gz"), "out");
    EXPECT_EQ(folder.run("ls out && cat out/twice out/after"), "after\ntwice\n23");
}

TEST_F(Tar, APaxValueCannotForgeOtherKeys)
{
    // The text inside the comment is made of well-formed records: "15 path=forged" with its line
    // end is 15 bytes long, and "9 size=1" is 9. They stay part of the value only if records are
    // divided by their stated length and not at line ends.
    writeWithPython("add('honest', b'data', pax_headers={'comment': 'x\\n15 path=forged\\n9 size=1\\n'})");
    EXPECT_EQ(extractAll(openFile("a.tar")), (FileContents{{"honest", "data"}}));
}

TEST_F(Tar, RefusesAbsurdSizes)
{
    // Rounding 2^64 - 1 up to whole blocks would wrap round to 0 in 64 bits. In the second case
    // the extension record itself has a value of 16 MiB. Both have to be refused on opening,
    // before anything is extracted.
    for (const std::string fields : {"pax_headers={'size': str(2**64 - 1)}", "pax_headers={'a': 'b' * 2**24}"}) {
        writeWithPython("add('file', b'', " + fields + ")");
        EXPECT_RAISES(VX_E_TAR_HEADER, openFile("a.tar")) << fields;
    }
}

TEST_F(Tar, ASparseEntryFailsAlone)
{
    // Each dd puts five bytes at another multiple of 64 KiB and leaves a hole before them. The 40
    // pieces are more than the four that an old GNU header has room for, so the map goes on in
    // further blocks, which must be skipped to reach "after".
    folder.run("for i in $(seq 40); do echo data | dd of=holes bs=64k seek=$i status=none; done && echo text > after");
    for (const std::string format : {"gnu", "pax"}) {
        folder.run("tar --format=" + format + " -Scf a.tar holes after");
        EXPECT_EQ(extractAll(openFile("a.tar")), (FileContents{{"after", "text\n"}}));
        EXPECT_EQ(failures, std::vector{VX_E_ZIP_UNSUPPORTED_METHOD});
    }
}

TEST_F(Tar, RecordsAndSizesReadAlikeInEveryPass)
{
    // The folder and both links state a size, but no data follow. Skipping 700 bytes for "h" would
    // mean two blocks and so pass over the header of "tail". The records of type A and M must not
    // appear as files, nor may the text of the first end up in "f".
    writeWithPython(
        "add('f', b'user::rw-\\n', type=b'A'); add('f', b'data'); add('d', b'', type=tarfile.DIRTYPE, size=1);"
        "add('s', b'', type=tarfile.SYMTYPE, linkname='f', size=1);"
        "add('h', b'', type=tarfile.LNKTYPE, linkname='f', size=700);"
        "add('tail', b'rest', type=b'M'); add('after', b'after')",
        ", pax_headers={'mtime': '86400'}");
    for (const std::string& destination : extractInEveryPass()) {
        SCOPED_TRACE(destination);
        // The date comes from the archive's global time of 86,400 seconds, one day after the
        // epoch. The link count of 2 shows that "h" is a real link to "f" and no copy.
        EXPECT_EQ(folder.run("cd " + destination +
                             " && find . -mindepth 1 ! -type l -printf '%y %p %TY-%Tm-%Td %n\\n' | sort"
                             " && find . -type l -printf '%p -> %l\\n' && cat f h after"),
                  "d ./d 1970-01-02 2\n"
                  "f ./after 1970-01-02 1\n"
                  "f ./f 1970-01-02 2\n"
                  "f ./h 1970-01-02 2\n"
                  "./s -> f\n"
                  "datadataafter");
    }
}

TEST_F(Tar, AUstarHardLinkThatCarriesDataReadsAlikeInEveryPass)
{
    // Without pax records the link's data stand where the next header is looked for first.
    writeWithPython("add('f', b'data' * 200); add('h', b'data' * 200, type=tarfile.LNKTYPE, linkname='f');"
                    "add('after', b'after')",
                    ", format=tarfile.USTAR_FORMAT");
    for (const std::string& destination : extractInEveryPass()) {
        SCOPED_TRACE(destination);
        EXPECT_EQ(folder.run("cd " + destination + " && find . -type f -printf '%p %n %s\\n' | sort && cat after"),
                  "./after 1 5\n./f 2 800\n./h 2 800\nafter");
    }
}

TEST_F(Tar, BlankNumbersReadAsZeroAndATimeOfZeroIsKept)
{
    // All numbers start out other than zero, so the zeros read below can only come from the
    // blanks.
    writeWithPython("add('dev', b'', type=tarfile.CHRTYPE, uid=7, gid=8, devmajor=1, devminor=2, mtime=5)",
                    ", format=tarfile.USTAR_FORMAT");
    // Ids, time and device numbers all blanks, as some writers leave them, and the checksum made again.
    folder.write("blank.py", "b = bytearray(open('a.tar', 'rb').read())\n"
                             "for start, end in ((108, 124), (136, 148), (329, 345), (148, 156)):\n"
                             "    b[start:end] = b' ' * (end - start)\n"
                             "b[148:156] = b'%06o\\0 ' % sum(b[:512])\n"
                             "open('a.tar', 'wb').write(b)\n");
    folder.run("python3 blank.py");
    VXStat stat;
    openFile("a.tar")->findItem(L"dev", VX_ITEM_FLAG_NON_FOLDER)->getStat(stat, 0, nullptr);
    EXPECT_EQ(stat.getUserID(), 0u);
    EXPECT_EQ(stat.getGroupID(), 0u);
    EXPECT_EQ(stat.getMajorDevice(), 0u);
    EXPECT_EQ(stat.getMinorDevice(), 0u);
    // A time of zero is a date like any other and must be told apart from a time that is not
    // there.
    EXPECT_TRUE(stat.has(VX_STAT_MODIFY_DATE));
    EXPECT_EQ(stat.getModifyDate().getStdTime64(), 0);
}

TEST_F(Tar, LargeIdsAndLateDatesSurviveACopy)
{
    // Seven octal digits reach 2,097,151, so neither id fits its field in the plain form, and the
    // time is too large for 32 bits.
    writeWithPython("add('file', b'', uid=3000000, gid=4000000, mtime=2**32 + 60)");
    edit("a.tar")->saveCopy(context, folder.widePath("copy.tar"), nullptr, VX_ARCHIVE_TYPE_TAR_PAX, nullptr, nullptr,
                            VX_ITEM_SORT_NONE);
    // The first ten characters, the type and permissions, are cut off, so owner, size, time and
    // name are compared.
    EXPECT_EQ(folder.run("tar --numeric-owner --full-time -tvf copy.tar | cut -c11-"),
              folder.run("tar --numeric-owner --full-time -tvf a.tar | cut -c11-"));
}

TEST_F(Tar, ARefusedOrShortEntryLeavesTheLaterOnesReadable)
{
    // The stream always holds the 4 bytes "data", whatever size the header is told.
    const auto addItem = [&](VXCreateArchive* writer, const VXString& name, VXUINT64 size) {
        VXStat stat(name, VX_STAT_NAME);
        stat.setSize(size);
        writer->addItem(context, stat, nullptr, vxMake<StringStream>("data"), nullptr);
    };
    withPipe("tar -x shrunk last", "w", [&](VXStream* pipe) {
        const auto writer = vxCreateArchiveStream(session, context, pipe, VX_ARCHIVE_TYPE_TAR_USTAR, nullptr);
        // A name of 101 characters without a slash cannot be divided between the two ustar fields.
        // It has to be refused before any of its header is written, or tar would lose its place
        // for the entries that follow.
        EXPECT_RAISES(VX_E_TAR_ERROR, addItem(writer, VXString(std::string(101, 'n')), 4));
        // The header has gone out with the size that the source had: the rest is zeros, and the listener is told.
        addItem(writer, L"shrunk", 2000);
        EXPECT_EQ(listener->results(VX_PROGRESS_SOURCE_SHRANK), std::vector{VX_S_OK});
        addItem(writer, L"last", 4);
        writer->save(context);
    });
    // Of the 2000 bytes promised, 4 came from the source, which leaves 1996 zeros.
    EXPECT_EQ(folder.read("shrunk"), "data" + std::string(1996, '\0'));
    EXPECT_EQ(folder.read("last"), "data");
}

} // namespace
