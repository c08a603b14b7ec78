#include "ZipWriterFixture.h"

#include "zip/records/ZipArchiveItem.h"

#include <Arcavel/VXAltStream.h>

namespace {

class ZipCopyTest : public ZipWriterFixture {
protected:
    void copy(const std::string& from, std::string_view to, VXUINT16 steps = 0, VXUINT32 flags = 0)
    {
        itemOptions->setOptionFlags(VX_ITEM_OPTION_STORE_FOLDERS | steps);
        const VXExtractArchivePtr source = open(from);
        const VXCreateArchivePtr writer = create(to, flags);
        copyAll(writer, source);
        writer->save(context);
    }

    void writeFiles()
    {
        for (const auto& [name, content] : contents)
            folder.write(name, content);
    }

    /// Changes one bit in the middle of the archive, which is inside the data of its one large entry.
    void damage(std::string_view name)
    {
        std::string bytes = folder.read(name);
        bytes[bytes.size() / 2] ^= 1;
        folder.write(name, bytes);
    }

    const FileContents contents = {{"t/empty", ""},
                                   {"t/small", randomText(900)},
                                   {"t/text", randomText(300'000)},
                                   {"t/noise", randomBytes(270'000)}};
};

TEST_F(ZipCopyTest, EntriesOfOtherToolsKeepTheirDataTimesAndRecords)
{
    writeFiles();
    // Every entry's name, date, CRC, sizes, attributes, local extra field and stored bytes.
    folder.write("dump.py", R"(
import hashlib, struct, sys, zipfile
raw = open(sys.argv[1], 'rb').read()
for e in sorted(zipfile.ZipFile(sys.argv[1]).infolist(), key=lambda e: e.filename):
    name, extra = struct.unpack_from('<HH', raw, e.header_offset + 26)
    start = e.header_offset + 30 + name
    print(e.filename, e.date_time, e.CRC, e.compress_type, e.external_attr, e.create_system, e.flag_bits & ~8,
          hashlib.sha1(raw[start:start + extra + e.compress_size]).hexdigest())
)");
    for (const std::string make :
         {"zip -qr a.zip t", "zip -qr -P secret a.zip t", "7z a -tzip -psecret -mem=AES256 a.zip t"}) {
        for (const VXUINT32 flags : {0u, VX_ARCHIVE_FLAG_MULTITHREADED}) {
            SCOPED_TRACE(make);
            folder.run("rm -f a.zip; " + make);
            newContext(); // Without a password.
            copy("a.zip", "b.zip", 0, flags);
            listener->passwords = {"secret"};

            EXPECT_EQ(folder.run("python3 dump.py b.zip"), folder.run("python3 dump.py a.zip"));
            folder.run(make.starts_with("zip") ? "unzip -tq -P secret b.zip" : "7z t -psecret b.zip");
            EXPECT_TRUE(read("b.zip") == contents);
        }
    }
}

TEST_F(ZipCopyTest, EntriesAreEncryptedAndCompressedAnew)
{
    struct Step {
        VXUINT16 option;
        VX_ENCRYPT_METHOD cipher;
        VX_COMPRESS_METHOD method;
    };
    constexpr Step kSteps[] = {
        {VX_ITEM_OPTION_REENCRYPT, VX_ENCRYPT_METHOD_AE2, VX_COMPRESS_METHOD_DEFLATE},
        {VX_ITEM_OPTION_REENCRYPT, VX_ENCRYPT_METHOD_TRADITIONAL, VX_COMPRESS_METHOD_DEFLATE},
        {VX_ITEM_OPTION_REENCRYPT, VX_ENCRYPT_METHOD_AES192, VX_COMPRESS_METHOD_DEFLATE},
        {VX_ITEM_OPTION_RECOMPRESS, VX_ENCRYPT_METHOD_AE1, VX_COMPRESS_METHOD_LZMA},
        {VX_ITEM_OPTION_RECOMPRESS, VX_ENCRYPT_METHOD_TRADITIONAL, VX_COMPRESS_METHOD_PPMD},
        {VX_ITEM_OPTION_REENCRYPT, VX_ENCRYPT_METHOD_NONE, VX_COMPRESS_METHOD_PPMD},
        {VX_ITEM_OPTION_RECOMPRESS, VX_ENCRYPT_METHOD_NONE, VX_COMPRESS_METHOD_DEFLATE64},
    };
    writeFiles();
    for (const VXUINT32 flags : {0u, VX_ARCHIVE_FLAG_SEQUENTIAL, VX_ARCHIVE_FLAG_MULTITHREADED}) {
        folder.run("rm -f a.zip; zip -qr -P secret a.zip t");
        for (const auto& [option, cipher, method] : kSteps) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << ", cipher " << cipher << ", method " << method);
            itemOptions->setEncryptMethod(cipher, 192, 0);
            itemOptions->setCompressMethod(option == VX_ITEM_OPTION_RECOMPRESS ? method : VX_COMPRESS_METHOD_BZIP2, 0,
                                           0);
            copy("a.zip", "b.zip", option, flags);
            folder.run("mv b.zip a.zip; 7z t -psecret a.zip");

            const VXExtractArchivePtr archive = open("a.zip");
            EXPECT_TRUE(read(archive) == contents);
            const VXArchiveItem* text = archive->findItem(L"t/text", VX_ITEM_FLAG_NON_FOLDER);
            EXPECT_EQ(text->getEncryptMethod(nullptr, nullptr), cipher);
            EXPECT_EQ(text->getCompressMethodID(), method);
        }
    }
}

TEST_F(ZipCopyTest, DamagedDataNeverGetAFreshChecksum)
{
    for (const auto& [cipher, status] : {std::pair(VX_ENCRYPT_METHOD_NONE, VX_E_ARCHIVE_CHECKSUM),
                                         {VX_ENCRYPT_METHOD_TRADITIONAL, VX_E_ARCHIVE_CHECKSUM},
                                         {VX_ENCRYPT_METHOD_AE2, VX_E_ZIP_AE_HMAC}}) {
        itemOptions->setEncryptMethod(cipher, 256, 0);
        write("a.zip", {{"noise", randomBytes(10'000)}});
        damage("a.zip");

        itemOptions->setEncryptMethod(VX_ENCRYPT_METHOD_AE2, 256, 0);
        for (const VX_COMPRESS_METHOD method : {VX_COMPRESS_METHOD_DEFLATE, VX_COMPRESS_METHOD_LZMA}) {
            itemOptions->setCompressMethod(method, 0, 0);
            EXPECT_RAISES(status, copy("a.zip", "b.zip", VX_ITEM_OPTION_RECOMPRESS));
        }
        EXPECT_RAISES(status, copy("a.zip", "b.zip", VX_ITEM_OPTION_REENCRYPT));
        EXPECT_RAISES(status, copy("a.zip", "c.zip", VX_ITEM_OPTION_REENCRYPT, VX_ARCHIVE_FLAG_MULTITHREADED));
        EXPECT_FALSE(folder.exists("c.zip"));
    }
}

TEST_F(ZipCopyTest, AnEntryThatIsCutShortIsTakenBack)
{
    write("a.zip", {{"a", "whole"}, {"b", randomBytes(200'000)}});
    const VXExtractArchivePtr source = open("a.zip");
    folder.run("truncate -s 100000 a.zip");

    const VXCreateArchivePtr writer = create("b.zip");
    EXPECT_RAISES(VX_E_ZIP_TRUNCATED, copyAll(writer, source));
    writer->save(context);
    EXPECT_EQ(read("b.zip"), (FileContents{{"a", "whole"}}));
    EXPECT_LT(folder.read("b.zip").size(), 200u);
}

TEST_F(ZipCopyTest, TheOutputThreadCannotWaitForAPassword)
{
    itemOptions->setEncryptMethod(VX_ENCRYPT_METHOD_AE2, 256, 0);
    write("a.zip", contents);
    listener->passwords = {aPasswordEveryCheckRefuses(folder.read("a.zip"))};
    EXPECT_RAISES(VX_E_ARCHIVE_REENCRYPT_PASSWORD,
                  copy("a.zip", "b.zip", VX_ITEM_OPTION_REENCRYPT, VX_ARCHIVE_FLAG_MULTITHREADED));
    EXPECT_FALSE(folder.exists("b.zip"));
}

TEST_F(ZipCopyTest, AlternateStreamsFollowTheirEntry)
{
    const VXCreateArchivePtr writer = create("a.zip");
    auto& streams = *vx_qi<VXCreateArchiveAltStream>(writer);
    VXArchiveItem* file = add(writer, "file", "data");
    const auto attach = [&](VXArchiveItem* parent, VXCSTR name, const std::string& content) {
        return streams.addItemAltStream(context, parent, name, VX_ALT_STREAM_NTFS_STREAM, vxMake<StringStream>(content),
                                        itemOptions, 0);
    };
    attach(file, L"two", "second");
    VXArchiveItem* one = attach(file, L"one", "first");
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, attach(one, L"nested", "x"));
    writer->save(context);

    const FileContents expected = {
        {"file", "data"}, {"file@@NTFS@STREAM@one", "first"}, {"file@@NTFS@STREAM@two", "second"}};
    for (const VXUINT32 flags : {0u, VX_ARCHIVE_FLAG_MULTITHREADED}) {
        copy("a.zip", "b.zip", 0, flags);
        EXPECT_EQ(read("b.zip"), expected);
    }
}

} // namespace
