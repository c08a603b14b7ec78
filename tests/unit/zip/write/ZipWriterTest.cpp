/*
 * Writes archives in several layouts, ciphers and failure cases, then checks them with the
 * engine's own reader and often with unzip, 7z or bsdtar as well. The fixture's options and
 * listener are shared by all steps of a test, so a setting made in a loop stays in force until it
 * is replaced. Failures are provoked through awkward sources, a refusing listener or an output of
 * limited capacity. Two stream classes near the end replace data and output that would be too
 * large to hold in memory.
 */
#include "ZipWriterFixture.h"

#include "streams/FilteredStream.h"
#include "zip/records/ZipArchiveItem.h"

#include <Arcavel/VXAltStream.h>

#include <cstring>

namespace {

using ZipWriterTest = ZipWriterFixture;

/// Entries on either side of the size up to which they pass through memory, which do and do not compress.
FileContents mixedContents()
{
    return {{"empty", ""},
            {"small.txt", randomText(5000)},
            {"small.bin", randomBytes(3008)},
            {"sub/large.txt", randomText(300'000)},
            {"sub/large.bin", randomBytes(1'200'000)}};
}

// The pointer made here is gone on return, so the reference is valid only as long as the archive
// keeps the item.
ZipArchiveItem& entryOf(VXArchiveFolder* archive, VXCSTR path)
{
    return *VXPtr(vx_qi<ZipArchiveItem>(archive->findItem(path, VX_ITEM_FILES_AND_FOLDERS)));
}

struct Layout {
    const char* name;
    VXUINT32 flags;
};
constexpr Layout kLayouts[] = {{"in place", 0},
                               {"sequential", VX_ARCHIVE_FLAG_SEQUENTIAL},
                               {"streamed", VX_ARCHIVE_FLAG_STREAMED},
                               {"threaded", VX_ARCHIVE_FLAG_MULTITHREADED}};

constexpr VX_ENCRYPT_METHOD kCiphers[] = {VX_ENCRYPT_METHOD_NONE, VX_ENCRYPT_METHOD_TRADITIONAL, VX_ENCRYPT_METHOD_AE1,
                                          VX_ENCRYPT_METHOD_AE2, VX_ENCRYPT_METHOD_AES256};

TEST_F(ZipWriterTest, EveryLayoutAndCipherIsReadByOthers)
{
    const FileContents contents = mixedContents();
    for (const auto& [layout, flags] : kLayouts) {
        for (const VX_ENCRYPT_METHOD cipher : kCiphers) {
            SCOPED_TRACE(testing::Message() << layout << ", cipher " << cipher);
            itemOptions->setEncryptMethod(cipher, 256, 0);
            write("a.zip", contents, flags);

            const VXExtractArchivePtr archive = open("a.zip");
            EXPECT_TRUE(read(archive) == contents);
            const ZipArchiveItem& noise = entryOf(archive, L"sub/large.bin");
            EXPECT_EQ(noise.getEncryptMethod(nullptr, nullptr), cipher);
            // Random bytes gain nothing from compression, so they are expected as a stored entry,
            // except in the streamed layout.
            EXPECT_EQ(noise.getCompressMethodID() == VX_COMPRESS_METHOD_STORE, flags != VX_ARCHIVE_FLAG_STREAMED);
            // An entry without data stays unencrypted whatever cipher is set.
            EXPECT_FALSE(entryOf(archive, L"empty").isEncrypted());
            // The marker PK00 is expected at the start of sequential and streamed archives, but
            // not of those written in place or by threads.
            EXPECT_EQ(folder.read("a.zip").starts_with("PK00"), flags != 0 && flags != VX_ARCHIVE_FLAG_MULTITHREADED);

            folder.run("7z t -psecret a.zip");
            // Relies on the numeric order of the enum to pick no encryption and the traditional
            // kind.
            if (cipher <= VX_ENCRYPT_METHOD_TRADITIONAL)
                folder.run("unzip -tq -P secret a.zip");
            // From a pipe it has only the local headers to go by.
            if (cipher != VX_ENCRYPT_METHOD_AES256) {
                // The sizes in mixedContents() add up: 0 + 5,000 + 3,008 + 300,000 + 1,200,000 =
                // 1,508,008. A change there has to be made here too.
                EXPECT_EQ(folder.run("cat a.zip | bsdtar -xO --passphrase secret -f - | wc -c"), "1508008\n");
            }
        }
    }
}

TEST_F(ZipWriterTest, ItemsWrittenByTheCallerAreCommittedOrTakenBack)
{
    const std::string text = randomText(400'000);
    for (const VXUINT32 flags : {0u, VX_ARCHIVE_FLAG_SEQUENTIAL, VX_ARCHIVE_FLAG_STREAMED}) {
        for (const VX_ENCRYPT_METHOD cipher : kCiphers) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << ", cipher " << cipher);
            itemOptions->setEncryptMethod(cipher, 256, 0);
            const VXCreateArchivePtr writer = create("a.zip", flags);
            for (const std::string name : {"ended by the next", "taken back", "ended by saving"}) {
                // Announces no bytes although 400,000 follow, since a caller who writes the data
                // itself may not know the size beforehand.
                VXStat stat = fileStat(name, 0);
                VXStreamPtr data;
                // Fills `data` with the stream to write to. The item then stays open until the
                // next addItemBegin(), addItemEnd() or save() ends it, and the three names tell
                // which of these applies.
                writer->addItemBegin(context, stat, nullptr, data, itemOptions);
                writeInSteps(data, text, 70'000);
                if (name == "taken back") {
                    // While an item is open another cannot be added. The refusal must leave the
                    // open item intact, so that it can still be ended below.
                    EXPECT_RAISES(VX_E_INVALID_SEQUENCE, add(writer, "meanwhile", "x"));
                    // False discards the item, which the listener sees as a cancellation and not
                    // as an error.
                    writer->addItemEnd(context, false);
                    EXPECT_EQ(listener->results(VX_PROGRESS_ADD_ITEM).back(), VX_E_CANCEL);
                }
            }
            EXPECT_TRUE(read(writer->save(context)) ==
                        (FileContents{{"ended by the next", text}, {"ended by saving", text}}));
            // The directory omits the discarded item in each layout, as the comparison above
            // shows, but only outside the streamed one must its bytes be gone from the file too.
            if (flags != VX_ARCHIVE_FLAG_STREAMED) {
                EXPECT_EQ(folder.read("a.zip").find("taken back"), std::string::npos);
                folder.run("7z t -psecret a.zip");
            }
        }
    }
}

TEST_F(ZipWriterTest, DataThatGrowAreKeptOnlyWhenTheyCannotBeWrittenAgain)
{
    const std::string noise = randomBytes(1000);
    const VXCreateArchivePtr writer = create("a.zip");
    add(writer, "file", noise);
    // This source can only be read forwards, so there is no second pass in which the data could be
    // stored instead. The announced size of 0 is wrong as well.
    addFrom(writer, "pipe", 0, awkwardSource(noise, VX_STREAM_READ));
    const auto partlyRead = vxMake<StringStream>("skipped" + noise);
    // "skipped" has seven letters. Writing the item again has to return to position 7 and not to
    // 0, or these letters would end up in the entry.
    partlyRead->position = 7;
    addFrom(writer, "rest", noise.size(), partlyRead);
    // Must follow the other adds, as it forbids a second pass even for a source that would allow
    // one.
    itemOptions->setOptionFlags(VX_ITEM_OPTION_WRITE_ONCE);
    add(writer, "once", noise);

    const VXExtractArchivePtr archive = writer->save(context);
    EXPECT_TRUE(read(archive) == (FileContents{{"file", noise}, {"pipe", noise}, {"rest", noise}, {"once", noise}}));
    for (const auto& [name, kept] : {std::pair(L"file", false), {L"rest", false}, {L"pipe", true}, {L"once", true}}) {
        // Kept entries are larger than the 1,000 bytes of noise; the two that were written again
        // are not. The Zip64 field in the local header follows the same split.
        EXPECT_EQ(entryOf(archive, name).getCompressSize() > noise.size(), kept) << name;
        EXPECT_EQ(entryOf(archive, name).hasLocalZip64(), kept) << name;
    }
    folder.run("unzip -tq a.zip");
}

TEST_F(ZipWriterTest, AFailedItemLeavesNoTrace)
{
    for (const VXUINT32 flags : {0u, VX_ARCHIVE_FLAG_SEQUENTIAL, VX_ARCHIVE_FLAG_MULTITHREADED}) {
        // The reference: the same two items without any failure in between.
        write("clean.zip", {{"a", "first"}, {"z", "last"}}, flags);

        const VXCreateArchivePtr writer = create("a.zip", flags);
        VXArchiveItem* first = add(writer, "a", "first");
        // More often than the threaded writer has buffers.
        for (int i = 0; i < 70; ++i) {
            // Items 0, 30 and 60 are large, the others have ten bytes. As there are five ciphers,
            // the large ones all use the first, which is none.
            const std::size_t size = i % 30 == 0 ? 500'000 : 10;
            itemOptions->setEncryptMethod(kCiphers[i % std::size(kCiphers)], 256, 0);
            const VXStreamPtr source = awkwardSource(randomBytes(size), VX_STREAM_REWIND, VX_E_FILE_CANNOT_READ);
            EXPECT_RAISES(VX_E_FILE_CANNOT_READ, addFrom(writer, "m", size, source));
            EXPECT_EQ(listener->results(VX_PROGRESS_ADD_ITEM).back(), VX_E_FILE_CANNOT_READ);
        }
        // The last failed item used AES256. Without this reset "z" would be encrypted and differ
        // from the reference, as would the reference of the next round.
        itemOptions->setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
        // An alternate stream that fails must vanish just as completely, although the item it
        // belongs to stays.
        EXPECT_RAISES(VX_E_FILE_CANNOT_READ, vx_qi<VXCreateArchiveAltStream>(writer)->addItemAltStream(
                                                 context, first, L"s", VX_ALT_STREAM_NTFS_STREAM,
                                                 awkwardSource("x", 0, VX_E_FILE_CANNOT_READ), itemOptions, 0));
        EXPECT_RAISES(VX_E_ARCHIVE_DUPLICATE_ITEM, add(writer, "a", "again"));
        if (flags != VX_ARCHIVE_FLAG_MULTITHREADED) {
            // A ZIP header holds the name's length in 16 bits, so 65,535 bytes is the limit and
            // 70,000 cannot be expressed.
            EXPECT_RAISES(VX_E_ARCHIVE_INVALID_NAME, add(writer, std::string(70'000, 'n'), "fails before any output"));
        }
        add(writer, "z", "last");
        writer->save(context);
        // Byte equality also rules out gaps and leftover data that a reader would pass over.
        EXPECT_EQ(folder.read("a.zip"), folder.read("clean.zip")) << flags;
    }
}

TEST_F(ZipWriterTest, AnAbortOrAnEmptyArchiveRemovesTheFile)
{
    // The listener refuses at three different stages: when an item is added, while data are
    // compressed, and when the directory is saved.
    for (const VX_PROGRESS refused : {VX_PROGRESS_ADD_ITEM, VX_PROGRESS_COMPRESS, VX_PROGRESS_DIR_SAVE}) {
        for (const auto& [layout, flags] : kLayouts) {
            listener->abortAt = refused;
            EXPECT_RAISES(VX_E_ABORT, write("a.zip", mixedContents(), flags)) << layout;
            EXPECT_EQ(listener->results(refused).back(), VX_E_ABORT) << layout;
            EXPECT_FALSE(folder.exists("a.zip")) << layout;
        }
    }

    // Ends the refusals, or the writes below would be aborted too.
    listener->abortAt = {};
    write("a.zip", {});
    // An empty ZIP consists of the end record alone: the four signature bytes and 18 zeros, 22
    // bytes in all.
    EXPECT_EQ(toHex(folder.read("a.zip")), toHex("PK\5\6" + std::string(18, '\0')));
    options->setFlags(VX_ARCHIVE_OPTION_REFUSE_EMPTY);
    EXPECT_RAISES(VX_E_ARCHIVE_EMPTY, write("b.zip", {}));
    EXPECT_FALSE(folder.exists("b.zip"));
    // A file that was there before is only replaced by a complete archive.
    EXPECT_RAISES(VX_E_ARCHIVE_EMPTY, write("a.zip", {}));
    EXPECT_EQ(toHex(folder.read("a.zip")), toHex("PK\5\6" + std::string(18, '\0')));
    // Hidden files are listed too, so no temporary file may be left behind either.
    EXPECT_EQ(folder.run("ls -A"), "a.zip\n");
}

TEST_F(ZipWriterTest, AnOutputThatTakesTooLittleFailsTheSave)
{
    for (const auto& [layout, flags] : kLayouts) {
        for (const VX_ENCRYPT_METHOD cipher : {VX_ENCRYPT_METHOD_AE2, VX_ENCRYPT_METHOD_AES128}) {
            itemOptions->setEncryptMethod(cipher, 128, 0);
            // Writes a one-item archive into an output of the given capacity and returns how many
            // bytes it took.
            const auto writeInto = [&, flags = flags](std::size_t capacity) {
                const auto output = vxMake<StringStream>();
                output->capacity = capacity;
                const auto writer =
                    vxCreateArchiveStreamEx(session, context, output, VX_ARCHIVE_TYPE_ZIP, options, flags);
                add(writer, "a", std::string(100, 'a'));
                writer->save(context);
                return output->data.size();
            };
            const std::size_t size = writeInto(SIZE_MAX);
            // Starts from the full size and takes off seven bytes at a time, so the output runs
            // full at many different places. A size of 150 would be tried with 143, 136 and so on
            // down to 3; the condition keeps the subtraction from wrapping below zero.
            for (std::size_t capacity = size; capacity > 7;)
                EXPECT_RAISES(VX_E_STREAM_FULL, writeInto(capacity -= 7)) << layout << " " << capacity;
        }
    }
}

TEST_F(ZipWriterTest, FoldersGetEntriesOnlyWhenAskedAndKnown)
{
    const VXCreateArchivePtr writer = create("a.zip");
    VXStat real = fileStat("top/real", 4096);
    VXStat nameOnly(L"name only", VX_STAT_NAME);
    VXStat unwanted = fileStat("unwanted", 0);
    VXArchiveFolderItem* node = writer->addFolder(context, real, nullptr, itemOptions);
    // Nothing but a name is known of this folder, so it gets no entry although storing folders is
    // switched on.
    writer->addFolder(context, nameOnly, nullptr, itemOptions);
    // Takes back the flag set by the fixture's constructor. The next folder still exists in the
    // writer, but only as a virtual one.
    itemOptions->setOptionFlags(0);
    EXPECT_TRUE(writer->addFolder(context, unwanted, nullptr, itemOptions)->hasFlag(VX_ITEM_FLAG_VIRTUAL));
    VXStat file = fileStat("file", 0);
    // The name is relative to `node`, so the entry becomes "top/real/file".
    writer->addItem(context, file, node, nullptr, itemOptions);
    writer->setComment(L"the comment");
    writer->save(context);

    // The report of the test run goes to stderr, which leaves the listing and the comment to be
    // compared.
    EXPECT_EQ(folder.run("unzip -tq a.zip >&2; unzip -Z1 a.zip; unzip -zq a.zip"),
              "top/real/\ntop/real/file\nthe comment\n");
}

TEST_F(ZipWriterTest, NoHeaderStraddlesTwoSegments)
{
    constexpr VXUINT64 kSegmentSize = 65536;
    FileContents contents = mixedContents();
    // The names have 201 to 203 characters. With 46 fixed bytes per directory header, these files
    // alone need at least 148,200 bytes of directory, more than two segments.
    for (int i = 0; i < 600; ++i)
        contents[std::to_string(i) + std::string(200, 'n')] = randomBytes(i % 50 + 1, i);
    options->setSegmentSize(kSegmentSize);
    write("a.zip", contents);

    const VXExtractArchivePtr archive = open("a.zip");
    EXPECT_GT(archive->getSegmentCount(), 20u);
    EXPECT_TRUE(read(archive) == contents);
    folder.run("7z t a.zip");
    for (const auto& [name, content] : contents) {
        const ZipArchiveItem& entry = entryOf(archive, VXString(name));
        // The offset counts within the entry's own segment. A name of 203 characters makes a
        // header of 233 bytes, which may therefore start no later than 65,303.
        EXPECT_LE(entry.getStreamOffset(VX_ITEM_POSITION_DATA) + ZIP_LOCAL_HEADER_SIZE + name.size(), kSegmentSize);
    }
    // Each segment that the directory runs into begins with a header.
    const VXUINT32 last = archive->getSegmentCount() - 1;
    EXPECT_TRUE(folder.read("a.z" + std::to_string(last)).starts_with("PK\1\2"));
    EXPECT_TRUE(folder.read("a.zip").starts_with("PK\1\2"));
}

TEST_F(ZipWriterTest, TheDirectoryIsCompressedAndEncrypted)
{
    const FileContents contents = mixedContents();
    for (const VX_COMPRESS_METHOD method :
         {VX_COMPRESS_METHOD_STORE, VX_COMPRESS_METHOD_BZIP2, VX_COMPRESS_METHOD_LZMA}) {
        for (const VX_ENCRYPT_METHOD cipher : {VX_ENCRYPT_METHOD_NONE, VX_ENCRYPT_METHOD_AES128}) {
            SCOPED_TRACE(testing::Message() << "method " << method << ", cipher " << cipher);
            vx_qi<VXArchiveOptionsCD>(options)->setCompressMethodID(method, 0, 0);
            vx_qi<VXArchiveOptionsCD>(options)->setEncryptMethod(cipher, 128, 0);
            context->setObject(nullptr, nullptr);
            write("a.zip", contents);

            const VXExtractArchivePtr archive = open("a.zip");
            EXPECT_TRUE(read(archive) == contents);
            // LZMA is not used for the directory, which is expected to be compressed with Deflate
            // instead.
            EXPECT_EQ(vx_qi<VXZipCentralEndCompress>(archive)->getCompressMethodID(),
                      method == VX_COMPRESS_METHOD_LZMA ? VX_COMPRESS_METHOD_DEFLATE : method);
            // Local headers carry the names too, so compressing the directory does not hide them.
            // Encrypting it has to remove them from the local headers as well.
            EXPECT_EQ(folder.read("a.zip").find("small.txt") == std::string::npos, cipher != VX_ENCRYPT_METHOD_NONE);
        }
    }
}

/// Zeros, without the memory for them.
class Zeros final : public FilteredStream {
public:
    explicit Zeros(VXUINT64 size) : FilteredStream(nullptr), m_size(size) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        // The minimum is taken in 64 bits, because the rest can exceed what `size` holds. At the
        // end it is zero, which tells the reader that the data are over.
        size = std::min<VXUINT64>(size, m_size - m_position);
        std::memset(buffer, 0, size);
        m_position += size;
        return size;
    }

    VXUINT32 write(const void*, VXUINT32) override { vxRaise(VX_E_STREAM_CANNOT_WRITE); }
    // Each seek leads back to the start whatever its arguments, in keeping with getStat(), which
    // offers rewinding and no other seek.
    VXUINT64 seek(VXINT64, VX_SEEK_DIR, VXUINT32) override { return m_position = 0; }
    VXUINT32 getStat(VXStat*) override { return VX_STREAM_READ | VX_STREAM_REWIND; }

private:
    const VXUINT64 m_size;
    VXUINT64 m_position = 0;
};

/// An output that keeps only its first bytes.
class HeadOnly final : public FilteredStream {
public:
    HeadOnly() : FilteredStream(nullptr) {}

    VXUINT32 write(const void* buffer, VXUINT32 size) override
    {
        // Bytes past the head are counted but dropped: 60 bytes written at position 80 leave 20.
        // After a seek back, the head is overwritten, so it shows the header as last written.
        if (m_position < head.size())
            std::memcpy(&head[m_position], buffer, std::min<VXUINT64>(size, head.size() - m_position));
        m_position += size;
        return size;
    }

    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32) override
    {
        return m_position = origin == VX_SEEK_DIR_BEGIN ? offset : m_position + offset;
    }

    VXUINT32 read(void*, VXUINT32) override { return 0; }
    void flush() override {}
    VXBOOL setSize(VXUINT64) override { return true; }
    VXUINT32 getStat(VXStat*) override { return VX_STREAM_WRITE | VX_STREAM_SEEK | VX_STREAM_RESIZE; }

    std::string head = std::string(100, '\0');

private:
    VXUINT64 m_position = 0;
};

TEST_F(ZipWriterTest, AFileThatGrowsBeyond4GiBIsWrittenAgainWithAWideHeader)
{
    // Five bytes more than 4 GiB, which the 32-bit size fields of a ZIP header cannot hold. The
    // announced size below gives no hint of that.
    constexpr VXUINT64 kSize = 0x1'0000'0005;
    const auto output = vxMake<HeadOnly>();
    const VXCreateArchivePtr writer = vxCreateArchiveStream(session, context, output, VX_ARCHIVE_TYPE_ZIP, options);
    // Storing keeps the compressed size equal to the size, so both have to use the wide field.
    itemOptions->setCompressMethod(VX_COMPRESS_METHOD_STORE, 0, 0);
    addFrom(writer, "log", 1'000'000, vxMake<Zeros>(kSize));
    writer->save(context);

    // The 30 fixed bytes, the three-letter name and the extra fields have to fit into the 100
    // bytes that the output kept.
    const ZipArchiveItemPtr local = ZipArchiveItem::create();
    local->readLocalHeader(vxMake<StringStream>(output->head), 0, VX_CP_OEM);
    EXPECT_EQ(local->getSize(), kSize);
    EXPECT_EQ(local->getCompressSize(), kSize);
}

} // namespace
