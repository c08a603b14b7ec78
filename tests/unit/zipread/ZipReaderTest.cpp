/*
 * Reads ZIP archives that common tools write and checks that the bytes, names, links, times and
 * errors come out as expected. A test has a shell command build a.zip in the fixture's folder, may
 * then cut, shift or damage the bytes in memory, and opens the result as a file, as bytes or as a
 * pipe. Extraction fills the fixture's list of failures, and the listener keeps the progress
 * results and answers requests for passwords and moved segments. The last third also covers repair
 * and decryption. Commands depend on what earlier ones left in the folder, so their order within a
 * test matters.
 */
#include "support/StringStream.h"
#include "support/ZipTesting.h"
#include "zip/read/ZipLocalExtractArchive.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXSHLink.h>
#include <Arcavel/VXZip.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Searching forward for it gives the start of the directory, searching backward the last entry's
// header; the tests cut and damage archives at these two places.
const std::string kCentralSignature = "PK\1\2";

/// The command that runs `statements` with `z` as a ZIP archive of Python's making, written to `target`.
std::string python(const std::string& statements, const std::string& target = "'a.zip'")
{
    // The script stands in double quotes for the shell, so `statements` may use single quotes
    // alone. The closing line starts at the margin, which lets `statements` end inside an indented
    // loop. A second close does nothing, so statements may also close `z` themselves.
    return "python3 -W ignore -c \"import zipfile, os, sys\nz = zipfile.ZipFile(" + target + ", 'w')\n" + statements +
           "\nz.close()\"";
}

// Holds the sample tree t, both on disk for the tools and in memory for the comparison.
class ZipReader : public ZipFixture {
protected:
    ZipReader()
    {
        // `files` is declared further down but is initialized before this body runs, so the loop
        // sees all of its entries.
        for (const auto& [name, data] : files)
            folder.write(name, data);
    }

    // Runs a command that has to leave its result in a.zip, and returns the bytes of that file.
    // For a split set these are the bytes of the last segment alone.
    std::string make(const std::string& command)
    {
        // The pattern also removes a.z01 and its like from an earlier split set. Without this, zip
        // would add to the a.zip that it finds instead of starting a new one.
        folder.run("rm -f a.z*; " + command);
        return folder.read("a.zip");
    }

    void expectAll(VXExtractArchive* archive)
    {
        // Compared as a plain truth value, so a mismatch does not print hundreds of thousands of
        // bytes.
        EXPECT_TRUE(extractAll(archive) == files);
        EXPECT_EQ(failures, std::vector<VXUINT32>());
    }

    // The zeros and the signatures imitate the end of an entry that has a data descriptor.
    const FileContents files = {{"t/empty", ""},
                                {"t/noise", randomBytes(150000)},
                                {"t/sub/text", randomText(200000)},
                                {"t/tricky", std::string(40, '\0') + "PK\3\4" + "PK\7\x08" + std::string(40, '\0')}};
};

} // namespace

// Each archive is read four ways: from the file, from a pipe, from a pipe behind a stub, and from
// bytes behind a stub.
TEST_F(ZipReader, ReadsWhatOtherToolsWriteFromAFileBehindAStubAndFromAPipe)
{
    // Ends in the middle of a call; the caller adds the method number and the bracket, 8 for
    // Deflate and 14 for LZMA. Folders are written too, as os.walk names them in `d`.
    const std::string walk =
        "for d, _, names in os.walk('t'):\n z.write(d)\n for n in names: z.write(d + '/' + n, compress_type=";
    // Output that goes through cat cannot be sought back in, so the writer cannot fill in sizes
    // afterwards and puts them behind the data. With -0 the data are also stored, and t/tricky
    // then shows its false signatures in plain bytes.
    const std::string commands[] = {
        "zip -qr a.zip t",
        "zip -qr -fz a.zip t",
        "zip -qr - t | cat > a.zip",
        "zip -qr -0 - t | cat > a.zip",
        "zip -qr -Z bzip2 a.zip t",
        "7z a a.zip t",
        "7z a -mm=Deflate64 a.zip t",
        "7z a -mm=LZMA a.zip t",
        "7z a -mm=PPMd a.zip t",
        "bsdtar --format zip -cf a.zip t",
        "bsdtar --format zip --options zip:zip64,zip:compression=store -cf a.zip t",
        python(walk + "8)"),
        python(walk + "14)", "sys.stdout.buffer") + " | cat > a.zip",
    };
    // The stub carries the signatures of a directory header and of an end record, so a reader that
    // takes the first match from the front goes astray.
    const std::string stub = "stub " + kCentralSignature + "PK\5\6" + randomBytes(5000);
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const std::string archive = make(command);
        expectAll(open("a.zip"));
        expectAll(openPiped(archive));
        expectAll(openPiped(stub + archive));

        const auto behindStub = openBytes(stub + archive);
        expectAll(behindStub);
        // The part before the archive has to come back to the byte, neither missing its false
        // signatures nor reaching into the first local header.
        EXPECT_EQ(readToEnd(behindStub->getSfxStream()), stub);
    }
}

TEST_F(ZipReader, FindsTheDirectoryWhereItEndsAndSaysSoOrFarBehindItsPlaceOnlyWhenAsked)
{
    const std::string archive = make("zip -qr a.zip t");
    // 2 << 20 is 2 MiB, so every offset recorded in the archive is now 2097152 too small.
    const std::string moved = std::string(2 << 20, 's') + archive;
    expectAll(openBytes(moved));
    // The archive opens in spite of the wrong offsets, but the difference is reported once as a
    // progress result.
    EXPECT_EQ(listener->results(VX_PROGRESS_ARCHIVE_LAYOUT), std::vector<VXUINT32>{VX_E_ZIP_CENTRAL_END});

    // Bytes between the directory and its end record leave a search from the recorded place, which has its limit.
    const std::size_t end = archive.rfind("PK\5\6");
    // The size difference is the length of the prefix, so adding `end` gives the place of the end
    // record within `moved`. The 16 bytes go in just before it, and the directory no longer ends
    // where the record begins.
    const std::string apart =
        moved.substr(0, moved.size() - archive.size() + end) + std::string(16, 'x') + archive.substr(end);
    EXPECT_RAISES(VX_E_ZIP_CENTRAL_HEADER, openBytes(apart));
    const auto options = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    options->setFlags(VX_ARCHIVE_OPTION_ADJUST_OFFSETS);
    expectAll(vxOpenArchiveStream(session, context, vxMake<StringStream>(moved), VX_ARCHIVE_TYPE_ZIP, options));
}

// The copy goes in before the true header, so the recorded offset now hits an incomplete copy,
// while everything from the true header on lies `doubled` bytes later.
TEST_F(ZipReader, TakesTheLocalHeaderWhoseDataAreWholeWhereTheHeaderAndTheFirstOfTheDataAreWrittenTwice)
{
    const std::string archive = make("zip -qr a.zip t");
    for (const std::string name : {"t/noise", "t/sub/text", "t/tricky"}) {
        // The first time that the name is written is in its local header.
        const std::size_t header = archive.find(name) - 30;
        // 46 bytes cover the fixed 30 and the whole name, which is at most 10 bytes long here; 200
        // bytes reach farther into the entry.
        for (const std::size_t doubled : {46, 200}) {
            SCOPED_TRACE(name + ", " + std::to_string(doubled) + " bytes");
            expectAll(openBytes(archive.substr(0, header) + archive.substr(header, doubled) + archive.substr(header)));
        }
    }
}

// t/noise is random and does not shrink, so its 150000 bytes need at least three segments of 65536
// bytes.
TEST_F(ZipReader, ReadsASplitSetByAnySegmentAndAsksForOneThatHasMoved)
{
    make("zip -qr -s 64k a.zip t");
    expectAll(open("a.z01"));
    EXPECT_TRUE(open("a.zip")->getArchiveFlags() & VX_ARCHIVE_FLAG_MULTI_SEGMENT);

    // The set is opened while it is complete, and the segments move before extraction; a.zip
    // itself stays, as the pattern a.z0* does not match it.
    const auto archive = open("a.zip");
    folder.run("mkdir away && mv a.z0* away");
    // The first answer is a folder that does not exist, so a second request has to follow. The
    // second answer names a segment file and not its folder.
    listener->folders = {folder.path("nowhere"), folder.path("away/a.z01")};
    expectAll(archive);
}

TEST_F(ZipReader, TakesLinksTimesAndOwnersFromInfoZipRecords)
{
    // The repeated slashes make a target of 208 characters that still leads to t/sub/text,
    // relative to the folder of the link.
    const std::string target = "sub/" + std::string(200, '/') + "text";
    folder.run("ln -s " + target + " t/link && touch -d @1600000001 t/noise");
    for (const char* command : {"zip -qry a.zip t", "bsdtar --format zip -cf a.zip t"}) {
        make(command);
        const auto archive = open("a.zip");
        VXString linkName;
        auto* link = vx_qi<VXSHLink>(archive->findItem(L"t/link", VX_ITEM_FLAG_NON_FOLDER));
        EXPECT_EQ(link->getLinkInfo(linkName), VX_LINK_SYMBOLIC);
        // The text of the target keeps all 200 slashes, although finding the linked item below has
        // to see them as one.
        EXPECT_EQ(vxNarrow(linkName), target);
        EXPECT_TRUE(link->getLinkedItem(0)->hasFlag(VX_ITEM_FLAG_LINK_TARGET));

        VXStat stat;
        archive->findItem(L"t/noise", VX_ITEM_FLAG_NON_FOLDER)->getStat(stat, 0, nullptr);
        // The DOS time in a ZIP header counts in steps of two seconds. An odd second can therefore
        // come from an extra record alone.
        EXPECT_EQ(stat.getModifyDate().getStdTime64(), 1600000001);
        EXPECT_TRUE(stat.has(VX_STAT_USER_ID));
    }
}

// A ZIP entry for a symbolic link has the target as its data, so compression and encryption apply
// to the target as well.
TEST_F(ZipReader, ExpandsALinkTargetAndLeavesAnEncryptedOneAlone)
{
    // The mode in the upper 16 bits marks each entry as a symbolic link. The 300 equal characters
    // are deflated, so reading the raw data would not give the target; a and b point at each
    // other.
    make(python("for n, t in (('l', 'x' * 300), ('a', 'b'), ('b', 'a')):\n i = zipfile.ZipInfo(n); i.external_attr = "
                "0o120777 << 16; z.writestr(i, t, 8)"));
    VXString target;
    auto archive = open("a.zip");
    vx_qi<VXSHLink>(archive->findItem(L"l", VX_ITEM_FLAG_NON_FOLDER))->getLinkInfo(target);
    EXPECT_EQ(target.view(), std::wstring(300, L'x'));
    // Following the links from a leads to b and back to a, so there is no item to return, and the
    // search has to end by itself.
    EXPECT_EQ(vx_qi<VXSHLink>(archive->findItem(L"a", VX_ITEM_FLAG_NON_FOLDER))->getLinkedItem(0), nullptr);

    make("ln -s somewhere l && zip -qy -P pw a.zip l");
    listener->passwords = {"pw"};
    // With the password the entry is extracted like a file, and its content is the text of the
    // target.
    EXPECT_EQ(extractAll(open("a.zip")), (FileContents{{"l", "somewhere"}}));
}

TEST_F(ZipReader, InfoZipTimesKeepWhatTheUnixRecordAlreadyHolds)
{
    // A link and a device whose Unix record has the target, the numbers and the owner, and an Info-ZIP record the time.
    make(python(
        "import struct\nfor n, mode, tail in (('l', 0o120777, b'tgt'), ('d', 0o20644, struct.pack('<II', 4, 64))):\n"
        " i = zipfile.ZipInfo(n); i.external_attr = mode << 16; i.create_system = 3\n"
        " unix = struct.pack('<IIHH', 1, 2, 1000, 100) + tail\n"
        " i.extra = struct.pack('<HH', 13, len(unix)) + unix + struct.pack('<HHBI', 0x5455, 5, 1, 1600000001)\n"
        " z.writestr(i, '')"));
    // Both entries have 1000 and 100 as owner and group in the Unix record, followed by the link's
    // target or the device's two numbers.
    const auto archive = open("a.zip");
    VXStat link;
    VXStat device;
    archive->findItem(L"l", VX_ITEM_FLAG_NON_FOLDER)->getStat(link, 0, nullptr);
    archive->findItem(L"d", VX_ITEM_FLAG_NON_FOLDER)->getStat(device, 0, nullptr);
    EXPECT_EQ(link.getLinkName(), L"tgt");
    EXPECT_EQ(std::pair(device.getMajorDevice(), device.getMinorDevice()), std::pair(4U, 64U));
    for (const VXStat* stat : {&link, &device}) {
        // The Unix record says 2 for this time, so 1600000001 shows that the Info-ZIP record goes
        // first for the time. Owner and group still have to come from the Unix record.
        EXPECT_EQ(stat->getModifyDate().getStdTime64(), 1600000001);
        EXPECT_EQ(std::pair(stat->getUserID(), stat->getGroupID()), std::pair(1000U, 100U));
    }
}

// The classic end record counts entries in 16 bits, up to 65535. The 66000 files are spread over
// ten folders, hence the recursive count.
TEST_F(ZipReader, ReadsMoreEntriesThanTheClassicRecordCanCount)
{
    std::string archive = make(python("for n in range(66000): z.writestr('%d/%d' % (n % 10, n), '')"));
    EXPECT_EQ(openBytes(archive)->itemCount(VX_ITEM_FLAG_NON_FOLDER, true), 66000U);

    // Without the ZIP64 records, and with the count wrapped.
    archive.erase(archive.size() - 98, 76).replace(archive.size() - 14, 4, fromHex("d001 d001"));
    // The 76 bytes taken out are the ZIP64 end record of 56 and its locator of 20. The count that
    // replaces the old one is 0x01D0, or 464, which is 66000 less 65536, so the other entries have
    // to be found by reading on.
    EXPECT_EQ(openBytes(archive)->itemCount(VX_ITEM_FLAG_NON_FOLDER, true), 66000U);
    // Breaks the signature of the last header. A reader that goes on while signatures match would
    // list 65999 entries here and notice nothing.
    archive[archive.rfind(kCentralSignature)] = 'X';
    EXPECT_RAISES(VX_E_ZIP_CENTRAL_HEADER, openBytes(archive));
}

TEST_F(ZipReader, ReadsAnEntryAbove4GiBAndOneBehindItInLittleMemory)
{
    // 4100 MiB is 4 MiB more than 32 bits can count, so the size and the offset of the entry
    // behind it both need ZIP64.
    constexpr VXUINT64 kSize = 4100ULL << 20;
    // Writes of exactly 1 MiB become a seek, which leaves a hole that reads as zeros. The file is
    // thus over 4 GiB long but takes little disk space; the headers and the small entry are
    // written as usual.
    folder.run(
        "python3 -c \"import zipfile, io\nclass Sparse(io.FileIO):\n"
        " def write(self, data): return self.seek(len(data), 1) if len(data) == 1 << 20 else super().write(data)\n"
        "with zipfile.ZipFile(Sparse('a.zip', 'w'), 'w') as z:\n"
        " with z.open('huge', 'w', force_zip64=True) as huge:\n  for _ in range(4100): huge.write(bytes(1 << 20))\n"
        " z.writestr('small', 'behind')\"");
    // Linux gives this value in KiB. It is the highest use so far and does not fall again, so it
    // is taken right before the archive is opened.
    const auto peakKiB = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    const long before = peakKiB();

    const auto archive = open("a.zip");
    // There is no target stream, so the data are read and checked but kept nowhere. The size
    // returned for small is the 6 bytes of "behind".
    for (const auto& [name, size] : {std::pair(L"huge", kSize), std::pair(L"small", VXUINT64{6})})
        EXPECT_EQ(archive->extractToStream(context, archive->findItem(name, VX_ITEM_FLAG_NON_FOLDER), nullptr,
                                           VX_EXTRACT_STREAM_CHECKED),
                  size);
    EXPECT_EQ(listener->results(VX_PROGRESS_CHECKSUM), (std::vector{VX_S_OK, VX_S_OK}));
    // The limit is 32 MiB, far below the 4100 MiB that pass through.
    EXPECT_LT(peakKiB() - before, 32 * 1024);
}

TEST_F(ZipReader, ReportsAFlippedDataByte)
{
    for (const char* command : {"zip -q -0 a.zip t/noise", "zip -q - t/noise | cat > a.zip"}) {
        std::string archive = make(command);
        // With -0 the 150000 bytes follow a short header, so byte 50000 lies well inside the data.
        archive[50000] ^= 1;
        for (const auto& reader : {openBytes(archive), openPiped(archive)}) {
            extractAll(reader);
            // One failure is expected after each reader in turn, which holds because extractAll
            // starts the list anew.
            EXPECT_EQ(failures, std::vector{VX_E_ARCHIVE_CHECKSUM});
        }
    }
}

TEST_F(ZipReader, ADamagedDirectoryIsAnErrorAndNeverAShorterListing)
{
    const std::string archive = make("zip -qr a.zip t");
    const std::size_t first = archive.find(kCentralSignature);
    const std::size_t last = archive.rfind(kCentralSignature);
    // In turn: the first header's signature broken, the last one's broken, 60 bytes missing from
    // within the last header on, and 7 bytes missing at the start of the directory. The end record
    // itself remains in each case.
    for (const std::string& damaged :
         {std::string(archive).replace(first, 1, "X"), std::string(archive).replace(last, 1, "X"),
          std::string(archive).erase(last + 10, 60), std::string(archive).erase(first, 7)}) {
        // The results below are compared with a single entry, so every case needs a listener that
        // has recorded nothing yet.
        newContext();
        EXPECT_RAISES(VX_E_ZIP_CENTRAL_HEADER, openBytes(damaged));
        EXPECT_EQ(listener->results(VX_PROGRESS_DIR_LOAD), std::vector{VX_E_ZIP_CENTRAL_HEADER});
    }
    // Here the end record is gone as well, so the bytes no longer pass for a ZIP archive, which is
    // a different error.
    EXPECT_RAISES(VX_E_ARCHIVE_INVALID_FORMAT, openBytes(archive.substr(0, last)));
}

TEST_F(ZipReader, APipeThatStopsEarlyIsAnError)
{
    for (const char* command : {"zip -qr a.zip t", "zip -qr - t | cat > a.zip"}) {
        const std::string archive = make(command);
        // The second size stops right where the directory should begin. All entries are complete
        // there, yet the missing directory still has to count as truncation.
        for (const std::size_t size : {archive.size() / 2, archive.find(kCentralSignature)})
            EXPECT_RAISES(VX_E_ZIP_TRUNCATED, extractAll(openPiped(archive.substr(0, size))));
    }
}

TEST_F(ZipReader, APipeThatIsOnlyListedEndsWithTheDirectorysEntries)
{
    // The entries are encrypted and no password is set, so the reader must get past data that it
    // cannot decrypt.
    const auto archive = openPiped(make("chmod 750 t/noise; zip -qr -P pw - t | cat > a.zip"));
    // Skipping every item leaves nothing extracted, but the walk still has to reach the directory
    // behind the last entry.
    const auto skip = [](VXArchiveContext*, VXArchiveItem*, VX_EXTRACT_PHASE, VXStreamPtr&, VXUINT32, void*) {
        return VX_S_SKIP;
    };
    EXPECT_EQ(archive->extractArchive(context, skip, nullptr, VX_EXTRACT_STREAM_CHECKED), 0U);
    // The two on top of the files are the folders t and t/sub.
    EXPECT_EQ(archive->itemCount(VX_ITEM_FILES_AND_FOLDERS, true), files.size() + 2);
    // Local headers have no field for file attributes, so the mode 0750 shows that the entries
    // were completed from the central directory.
    EXPECT_EQ(vxModeOfAttributes(archive->findItem(L"t/noise", VX_ITEM_FLAG_NON_FOLDER)->getAttributes()),
              S_IFREG | 0750U);
}

TEST_F(ZipReader, NoEntryIsLostToANameThatIsTaken)
{
    const auto archive = openBytes(make(python("for t in 'xy': z.writestr('a', t)")));
    // Both entries are named a. The second keeps its own data under a(1), and the change is
    // reported once.
    EXPECT_EQ(extractAll(archive), (FileContents{{"a", "x"}, {"a(1)", "y"}}));
    EXPECT_EQ(listener->results(VX_PROGRESS_INVALID_ITEM_NAME), std::vector{VX_E_ARCHIVE_INVALID_NAME});
    // However often a name comes, its numbers go on: the archive is not refused, and no entry is left out.
    const auto many = openBytes(make(python("for n in range(1002): z.writestr('a', '')")));
    EXPECT_EQ(many->itemCount(VX_ITEM_FLAG_NON_FOLDER, true), 1002U);
    // The first entry keeps the plain name, so the last of 1002 has the number 1001.
    EXPECT_TRUE(many->findItem(L"a(1001)", VX_ITEM_FLAG_NON_FOLDER));
}

// The stream of f is written before f itself, so attaching cannot depend on the order. The third
// entry names a file that is not in the archive.
TEST_F(ZipReader, AttachesAlternateStreamsToTheirFile)
{
    // The flag is changed after writestr has written the local header, so it stands in the central
    // directory alone. Each entry's data repeat its name, which tells below whose data were read.
    const auto archive =
        openBytes(make(python("for n in ('f@@NTFS@STREAM@s', 'f', 'gone@@NTFS@STREAM@s'):\n z.writestr(n, n)\n"
                              " z.filelist[-1].flag_bits = 0x4000 if '@' in n else 0")));
    EXPECT_EQ(archive->itemCount(VX_ITEM_FLAG_NON_FOLDER, true), 2U);
    VXArchiveItem* stream = vx_qi<VXItemCollection>(archive->findItem(L"f", VX_ITEM_FLAG_NON_FOLDER))
                                ->findItem(L"s", VX_ITEM_FLAG_NON_FOLDER);
    EXPECT_EQ(readToEnd(archive->extractStream(context, stream, VX_EXTRACT_STREAM_EXPAND)), "f@@NTFS@STREAM@s");
}

// `depth` counts the archives around the innermost one, which is why the loop runs depth + 1
// times. From the second round on, the archive made so far becomes the entry named data of the
// next.
TEST_F(ZipReader, OpensWrappersUpToALimit)
{
    const auto wrapped = [this](int depth) {
        return make("python3 -c \"import zipfile, io\ndata, name = b'core', 'file'\nfor _ in range(" +
                    std::to_string(depth + 1) +
                    "):\n out = io.BytesIO(); i = zipfile.ZipInfo(name); i.extra = bytes([32, 0, 1, 0, 1])\n"
                    " with zipfile.ZipFile(out, 'w') as z: z.writestr(i, data)\n data, name = out.getvalue(), 'data'\n"
                    "open('a.zip', 'wb').write(data)\"");
    };
    // 64 wrappers are opened through to the innermost file, and one more is refused as a whole,
    // not shown as an archive with an entry named data.
    EXPECT_EQ(extractAll(openBytes(wrapped(64))), (FileContents{{"file", "core"}}));
    EXPECT_RAISES(VX_E_ARCHIVE_INVALID_FORMAT, openBytes(wrapped(65)));
}

TEST_F(ZipReader, RefusesWhatIsTooNewEntryByEntry)
{
    // Both headers of b name the method.
    make(python(
        "for n in 'abc': z.writestr(n, n)\nz.filelist[0].extract_version = 66; z.filelist[1].compress_type = 15\n"
        "z.close(); d = bytearray(open('a.zip', 'rb').read()); d[z.filelist[1].header_offset + 8] = 15\n"
        "open('a.zip', 'wb').write(d)"));
    // An entry that cannot be read costs the others nothing: a asks for version 66, b names method
    // 15, and c still comes out.
    EXPECT_EQ(extractAll(open("a.zip")), (FileContents{{"c", "c"}}));
    EXPECT_EQ(listener->results(VX_PROGRESS_VERSION_CHECK), std::vector{66U});
    EXPECT_EQ(failures.back(), VX_E_ZIP_UNSUPPORTED_METHOD);
}

TEST_F(ZipReader, WithoutEndRecordsLocalHeadersAndDescriptorsServeAsFarAsTheyTellSizes)
{
    // Its data hold false signatures of a local header and of a descriptor, which this test keeps
    // out of the walk.
    folder.run("rm t/tricky");
    FileContents expected = files;
    expected.erase("t/tricky");

    // The end record without a comment is 22 bytes long, so the cut removes just that and leaves
    // the central headers in place.
    make("zip -qr -s 64k a.zip t && truncate -s -22 a.zip");
    EXPECT_TRUE(extractAll(open("a.zip", VX_ARCHIVE_TYPE_ZIP_LOCAL)) == expected);

    // The last entry has no central header left, and only its descriptor tells its size.
    const std::string piped = make("zip -q - t/noise t/sub/text | cat > a.zip");
    // The directory is cut before its last header, so the header for t/noise is still there while
    // t/sub/text has none.
    const FileContents both = {{"t/noise", files.at("t/noise")}, {"t/sub/text", files.at("t/sub/text")}};
    EXPECT_TRUE(extractAll(openBytes(piped.substr(0, piped.rfind(kCentralSignature)), VX_ARCHIVE_TYPE_ZIP_LOCAL)) ==
                both);
    EXPECT_EQ(failures, std::vector<VXUINT32>());
    // Data cut short have no descriptor behind them.
    const std::string cut = piped.substr(0, piped.find("t/sub/text") + 1000);
    // The entry cut short is left out of the result and reported as a failure, while the whole one
    // before it is kept.
    EXPECT_TRUE(extractAll(openBytes(cut, VX_ARCHIVE_TYPE_ZIP_LOCAL)) ==
                (FileContents{{"t/noise", files.at("t/noise")}}));
    EXPECT_EQ(failures, std::vector{VX_E_COMPRESS_PREMATURE_END});
}

TEST_F(ZipReader, TheLocalHeaderWalkTakesNoEntryOfAStoredArchiveForOneOfItsOwn)
{
    // inner.zip is stored without compression, so its own local headers, directory and end record
    // lie in plain sight within the outer archive.
    const std::string nested = make("zip -q inner.zip t/empty t/noise && zip -q -0 a.zip inner.zip t/empty");
    // Whole, and cut where the stored archive's directory begins, with its local headers there and its end lost.
    for (const std::string& data : {nested, nested.substr(0, nested.find(kCentralSignature))}) {
        for (const VXUINT32 flags : {0U, ZipLocalExtractArchive::FLAG_SKIP_DATA}) {
            const auto reader = ZipLocalExtractArchive::create(flags);
            // The reader is made without the factory here, so the steps are taken by hand:
            // session, stream, then directory.
            reader->initialize(session, nullptr, nullptr, nullptr, nullptr);
            reader->initializeStream(vxMake<StringStream>(data));
            ASSERT_TRUE(reader->loadDirectory(nullptr));
            // The whole archive has inner.zip and t/empty. The cut falls inside inner.zip, before
            // the outer t/empty, which leaves one.
            EXPECT_EQ(reader->itemCount(VX_ITEM_FLAG_NON_FOLDER, true), data == nested ? 2U : 1U) << flags;
            EXPECT_TRUE(reader->findItem(L"inner.zip", VX_ITEM_FLAG_NON_FOLDER)) << flags;
        }
    }
}

TEST_F(ZipReader, FindsTheRawPartsOfAnArchive)
{
    // The four bytes in front move every part, so offsets taken from the headers unchanged would
    // miss.
    const auto archive = openBytes("stub" + make("zip -q a.zip t/empty t/noise"));
    VXArchiveItem* item = archive->findItem(L"t/noise", VX_ITEM_FLAG_NON_FOLDER);
    // The stream may go on behind the wanted part, so the text is cut to `size`.
    const auto part = [&](VX_ZIP_PART which, VXUINT32 size) {
        return readToEnd(vx_qi<VXZipExtractArchive>(archive)->getArchiveStream(context, item, which)).substr(0, size);
    };
    // The fixed part of a local header is 30 bytes, that of a central one 46, and the name of 7
    // bytes follows directly in both.
    EXPECT_TRUE(part(VX_ZIP_PART_LOCAL_HEADER, 30 + 7).ends_with("t/noise"));
    EXPECT_TRUE(part(VX_ZIP_PART_CENTRAL_HEADER, 46 + 7).ends_with("t/noise"));
    EXPECT_EQ(part(VX_ZIP_PART_SIGNATURE, 4), "PK\5\6");
}

TEST_F(ZipReader, RepairRebuildsADestroyedDirectory)
{
    const auto fix = [this](const char* source, const char* target) {
        return vxCreateZipFix(session)->fixArchiveFile(context, folder.widePath(source), folder.widePath(target));
    };
    for (const char* command : {"zip -qr a.zip t", "zip -qr -fz a.zip t", "zip -qr -s 64k a.zip t"}) {
        SCOPED_TRACE(command);
        const std::string archive = make(command);
        // Keeps 20 bytes of the first central header, so there is neither a whole directory header
        // nor an end record. In the split set this changes the last segment; the others stay.
        folder.write("a.zip", archive.substr(0, archive.find(kCentralSignature) + 20));
        ASSERT_EQ(fix("a.zip", "fixed.zip"), VX_S_OK);
        folder.run("unzip -tq fixed.zip");
        expectAll(open("fixed.zip"));
    }

    // The loop ended with the split set, whose segments are still here. The alias is a hard link
    // to one of them, which a comparison of names would not reveal.
    folder.run("ln a.z02 alias");
    const std::string before = folder.run("cksum a.z*");
    // Writing to any of these would destroy the source while it is being read. The checksums show
    // that the refusal comes before the first byte is written.
    for (const char* target : {"a.zip", "a.z01", "alias"})
        EXPECT_EQ(fix("a.zip", target), VX_E_FILE_ACCESS_DENIED);
    EXPECT_EQ(folder.run("cksum a.z*"), before);

    EXPECT_EQ(fix("t/noise", "none.zip"), VX_E_FAIL);
    // An abort in the middle of the work has to surface as such and leave no partial target
    // behind.
    listener->abortAt = VX_PROGRESS_ADD_ITEM;
    EXPECT_EQ(fix("a.zip", "none.zip"), VX_E_ABORT);
    EXPECT_FALSE(folder.exists("none.zip"));
}

TEST_F(ZipReader, RepairKeepsAesEntriesReadableFromAPipeAndLeavesOutACutEntry)
{
    const std::string archive = make("7z a -ppw -mem=AES256 a.zip t/noise t/sub/text");
    const auto fixed = vxMake<StringStream>();
    // The cut takes the directory, the end record and the tail of t/sub/text, while t/noise stays
    // whole.
    const auto cut = vxMake<StringStream>(archive.substr(0, archive.size() - 5000));
    ASSERT_EQ(vxCreateZipFix(session)->fixArchive(context, cut, fixed), VX_E_FAIL);
    // Without the key, the whole entry is copied unchecked, and named so.
    EXPECT_EQ(listener->results(VX_PROGRESS_ADD_ITEM), (std::vector{VX_S_SKIP_ENCRYPTED, VX_E_STREAM_ERROR}));

    listener->passwords = {"pw"};
    const auto extracted = extractAll(openBytes(fixed->data));
    EXPECT_EQ(extracted.size(), 1U);
    EXPECT_TRUE(extracted.at("t/noise") == files.at("t/noise"));
    // Record 0x9901 of 7 bytes describes the AES encryption. It has to be in the local header,
    // near the start, since a pipe delivers the data before the directory.
    EXPECT_NE(fixed->data.substr(0, 100).find(fromHex("0199 0700")), std::string::npos);
}

// Each command is read from bytes and from a pipe, with a new context that knows no password yet.
TEST_F(ZipReader, DecryptsWhatOtherToolsEncryptAndAsksOnlyOnce)
{
    for (const char* command :
         {"zip -qr -P pw a.zip t", "zip -qr -P pw - t | cat > a.zip", "7z a -ppw a.zip t",
          "7z a -ppw -mem=AES128 a.zip t", "7z a -ppw -mem=AES192 a.zip t", "7z a -ppw -mem=AES256 a.zip t",
          "bsdtar --format zip --options zip:encryption=aes256 --passphrase pw -cf a.zip t"}) {
        SCOPED_TRACE(command);
        const std::string archive = make(command);
        for (const bool piped : {false, true}) {
            newContext();
            listener->passwords = {"pw"};
            expectAll(piped ? openPiped(archive) : openBytes(archive));
            // A single request, with retry number 0, has to serve all entries of the archive.
            EXPECT_EQ(listener->retries, std::vector{0U});
        }
    }
}

TEST_F(ZipReader, TellsAWrongPasswordFromNoneAndFromChangedData)
{
    std::string archive = make("7z a -ppw -mem=AES256 -mx0 a.zip t/noise");
    // Takes `archive` by reference, so the byte changed further down is seen by the last call. The
    // first failure counts, and none at all gives VX_S_OK.
    const auto failureWith = [&](std::deque<std::string> passwords) {
        newContext();
        listener->passwords = std::move(passwords);
        extractAll(openBytes(archive));
        return failures.empty() ? VX_S_OK : failures.front();
    };
    EXPECT_EQ(failureWith({}), VX_S_SKIP_ENCRYPTED);
    // An AES entry stores just two bytes to check a password by, so about one wrong password in
    // 65536 would pass. This one is chosen to be refused.
    const std::string wrong = aPasswordEveryCheckRefuses(archive);
    EXPECT_EQ(failureWith({wrong}), VX_S_NEED_PASSWORD);
    EXPECT_EQ(failureWith({wrong, "", "pw"}), VX_S_OK);
    // Each refused answer leads to another request with the next number, until the third is right.
    EXPECT_EQ(listener->retries, (std::vector{0U, 1U, 2U}));
    // With -mx0 the data are not compressed, and byte 1000 lies within the 150000 encrypted ones.
    // The password still passes its check, so the authentication code has to find the change.
    archive[1000] ^= 1;
    EXPECT_EQ(failureWith({"pw"}), VX_E_ZIP_AE_HMAC);
}
