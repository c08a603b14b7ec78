// gzip, bzip2 and the text encodings, which hold one file each.

#include "core/Crc32.h"
#include "support/ArchiveTesting.h"
#include "support/StringStream.h"

namespace {

// `encode` reads the file named "file" and writes to standard output. `decode` gets the name of an
// archive appended to it and writes the data to standard output, so that both can be used in a
// pipe or with a redirection.
struct Format {
    std::string name;
    VX_ARCHIVE_TYPE type;
    std::string encode;
    std::string decode;
};

// The order counts: the test of cuts and checksums takes the first two rows, gzip and bzip2, so a
// format without a checksum has to come after them. The second operand of uuencode is the name for
// its begin line.
const Format kFormats[] = {
    {"file.gz", VX_ARCHIVE_TYPE_GZIP, "gzip -c file", "gzip -dc"},
    {"file.bz2", VX_ARCHIVE_TYPE_BZIP2, "bzip2 -c file", "bzip2 -dc"},
    {"file.uue", VX_ARCHIVE_TYPE_UUE, "uuencode file file", "uudecode -o -"},
};

using SingleFile = ArchiveFixture;

TEST_F(SingleFile, GoesBothWaysWithOtherPrograms)
{
    // The sizes are 0, 1 and 300,001 bytes. The last leaves uuencode, which puts 45 bytes on a
    // line, with a final line of 31 bytes, and 31 is no multiple of the 3 bytes in a group.
    for (const std::string& data : {std::string(), std::string("x"), randomText(200'000) + randomBytes(100'001)}) {
        folder.write("file", data);
        for (const auto& [name, type, encode, decode] : kFormats) {
            SCOPED_TRACE(name + " of " + std::to_string(data.size()));
            folder.run("rm -rf out piped && " + encode + " > " + name);
            EXPECT_EQ(extractTo(openFile(name), "out"), 1U);
            extractPiped(name, type, "piped");
            // The pattern must match just one file, whatever name it was given, so this comes
            // before the saved archive is put into the same folder.
            folder.run("cmp file out/file && cmp file piped/*");

            // One archive object is saved twice, first into a pipe, which cannot seek, and then
            // over the file that the other program made and that has been read by now.
            const VXDelayArchivePtr archive = newArchive(type);
            archive->addFile(context, folder.widePath("file"), nullptr, nullptr, nullptr, nullptr, 0);
            withPipe("cat > piped/" + name, "w", [&](VXStream* pipe) {
                archive->saveCopyStream(context, pipe, type, nullptr, nullptr, VX_ITEM_SORT_NONE);
            });
            save(archive, name);
            EXPECT_TRUE(folder.run(decode + " " + name) == data);
            EXPECT_TRUE(folder.run(decode + " piped/" + name) == data);
        }
    }
}

TEST_F(SingleFile, ReadsConcatenatedMembersAndBase64AfterMailHeaders)
{
    // Split at 3000 bytes, the 10,000 bytes become members of 3000, 3000, 3000 and 1000, which
    // have to come out as one file. The 700 zeros after them are padding and must not be reported.
    const FileContents files = {{"file", randomText(10'000)}};
    folder.write("file", files.at("file"));
    folder.run("split -b 3000 --filter=gzip file > file.gz && head -c 700 /dev/zero >> file.gz"
               " && split -b 3000 --filter=bzip2 file > file.bz2 && head -c 700 /dev/zero >> file.bz2"
               " && (printf 'Subject: a file\\n\\n' && uuencode -m file file) > mail");
    for (const std::string name : {"file.gz", "file.bz2", "mail"}) {
        EXPECT_EQ(extractAll(openFile(name)), files) << name;
        EXPECT_TRUE(failures.empty()) << name;
        EXPECT_TRUE(listener->results(VX_PROGRESS_INVALID_ITEM_NAME).empty()) << name;
    }
    // Anything but zeros after the last member is told, and what came before it stays.
    folder.run("echo trailing text >> file.gz && echo trailing text >> file.bz2");
    for (const std::string name : {"file.gz", "file.bz2"}) {
        EXPECT_EQ(extractAll(openFile(name)), files) << name;
        EXPECT_EQ(listener->results(VX_PROGRESS_INVALID_ITEM_NAME), std::vector{VX_E_ZIP_CENTRAL_HEADER}) << name;
        // The next name expects exactly one event, so the one just seen must go.
        listener->events.clear();
    }
}

// The name "encoded" has no extension, so the type has to be found from the content. The
// comparison relies on `randomBytes(1000)` giving the same bytes at both calls.
TEST_F(SingleFile, XXEncodingComesBack)
{
    folder.write("file", randomBytes(1000));
    const VXDelayArchivePtr archive = newArchive(VX_ARCHIVE_TYPE_XXE);
    archive->addFile(context, folder.widePath("file"), nullptr, nullptr, nullptr, nullptr, 0);
    save(archive, "encoded");
    EXPECT_EQ(vxDetectArchiveFile(session, folder.widePath("encoded"), nullptr), VX_ARCHIVE_TYPE_XXE);
    EXPECT_EQ(extractAll(openFile("encoded")), (FileContents{{"file", randomBytes(1000)}}));
}

TEST_F(SingleFile, ACutOrAWrongChecksumNeverPassesForGood)
{
    folder.write("file", randomText(600));
    for (const auto& format : std::span(kFormats).first(2)) {
        // Damage may show in two ways, as an error raised while opening or extracting or as an
        // entry in `failures`, and either one counts.
        const auto readsCleanly = [&](const std::string& bytes) {
            return statusOf([&] { extractAll(openBytes(bytes, format.type)); }) == VX_S_OK && failures.empty();
        };
        std::string whole = folder.run(format.encode);
        EXPECT_TRUE(readsCleanly(whole));
        // The size field at the end of a gzip file is not needed: the checksum before it vouches for the data.
        for (size_t size = 1; size < whole.size() - (format.type == VX_ARCHIVE_TYPE_GZIP ? 4 : 0); ++size)
            EXPECT_FALSE(readsCleanly(whole.substr(0, size))) << format.name << " cut at " << size;
        // In gzip this is the first byte of the checksum, which is followed by the 4 bytes of the
        // size. A bzip2 file ends with a checksum and up to 7 bits of padding, so its last byte
        // may be partly padding, but the one before it is all checksum.
        whole[whole.size() - (format.type == VX_ARCHIVE_TYPE_GZIP ? 8 : 2)] ^= 1;
        EXPECT_FALSE(readsCleanly(whole)) << format.name;
    }
}

TEST_F(SingleFile, SkipsEveryOptionalGzipField)
{
    // gzip stores no name for standard input, so its header has just the 10 fixed bytes, and what
    // is left is the compressed data with its trailer.
    const std::string body = folder.run("printf text | gzip").substr(10);
    // The flags 1e are 02 for the header's CRC, 04 for an extra field, 08 for a name and 10 for a
    // comment. The extra field is there with a length of 0.
    const std::string fields = fromHex("1f8b 08 1e 00000000 00 03 0000") + "name" + '\0' + "comment" + '\0';
    const VXUINT32 crc = ~vxcrc32(reinterpret_cast<const VXBYTE*>(fields.data()), static_cast<VXUINT32>(fields.size()),
                                  VX_CRC32_INITIAL);
    // The header's CRC is the lower half of the CRC-32 over all bytes before it, low byte first.
    const std::string header = fields + static_cast<char>(crc) + static_cast<char>(crc >> 8);
    EXPECT_EQ(extractAll(openBytes(header + body, VX_ARCHIVE_TYPE_GZIP)), (FileContents{{"name", "text"}}));
    // The header's CRC vouches for its name.
    std::string renamed = header + body;
    renamed.replace(renamed.find("name"), 4, "nome");
    EXPECT_RAISES(VX_E_GZIP_HEADER, openBytes(renamed, VX_ARCHIVE_TYPE_GZIP));
}

TEST_F(SingleFile, AStoredNameCannotLeaveTheDestination)
{
    const std::string body = folder.run("printf text | gzip").substr(10);
    // Leading dots and slashes are dropped from a name, and where nothing remains, as with "..",
    // the file is called "data".
    for (const auto& [stored, extracted] : FileContents{{"../../up", "up"}, {"/root", "root"}, {"..", "data"}}) {
        folder.write("a.gz", fromHex("1f8b 08 08 00000000 00 03") + stored + '\0' + body);
        // The mode 120644 has the type bits of a symbolic link, yet the search for regular files
        // below must find it.
        folder.write("a.uue", "begin 120644 " + stored + "\n$=&5X=```\n`\nend\n");
        for (const std::string name : {"a.gz", "a.uue"}) {
            folder.run("rm -rf box");
            extractTo(openFile(name), "box/in/file");
            extractPiped(name, vxDetectArchiveFileExt(VXString(name)), "box/in/piped");
            // The destinations lie two folders deep, so "../../up" would end at box/up, and a
            // search from the top of the box would list it.
            EXPECT_EQ(folder.run("cd box && find . -type f | sort"),
                      "./in/file/" + extracted + "\n./in/piped/" + extracted + "\n")
                << name;
        }
    }
}

TEST_F(SingleFile, ANameThatWouldBreakTheBeginLineIsRefused)
{
    // A line break in the name would end the begin line early and leave "lines" to be read as
    // data.
    const auto writer = vxCreateArchiveStream(session, context, vxMake<StringStream>(), VX_ARCHIVE_TYPE_UUE, nullptr);
    VXStat stat(L"two\nlines", VX_STAT_NAME);
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, writer->addItem(context, stat, nullptr, vxMake<StringStream>("x"), nullptr));
}

} // namespace
