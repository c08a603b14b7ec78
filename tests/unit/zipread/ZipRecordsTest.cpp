/*
 * Checks the ZIP records one by one in memory, without an archive on disk. Most header tests make
 * a round trip: an entry is filled in, written as a central header and read back from those bytes
 * alone. Others compare the written bytes with hex text or feed in damaged records. The tests of
 * the end record also build files with false records inside an entry and bound the work that
 * telling them apart may take.
 */
#include "streams/FilteredStream.h"
#include "support/StringStream.h"
#include "support/Testing.h"
#include "zip/read/ZipRecordLenStream.h"
#include "zip/records/ZipAVHash.h"
#include "zip/records/ZipArchiveItem.h"
#include "zip/records/ZipCentralDirEnd.h"
#include "zip/records/ZipExtraField.h"
#include "zip/records/ZipFormat.h"

#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXInterrupt.h>

#include <sys/stat.h>

namespace {

// The date is an even second, so the two-second steps of the DOS time in the header can hold it
// exactly.
ZipArchiveItemPtr entryNamed(VXCSTR name)
{
    ZipArchiveItemPtr entry = ZipArchiveItem::create();
    entry->setName(name);
    entry->setDate(VXDate(VXUINT64{1700000000}), VX_DATE_MODIFY);
    return entry;
}

// Writing takes two steps: the size call fills `info` with the layout, and the write call follows
// it. Their order is fixed, and the bytes written have to match the size announced.
std::string centralHeaderOf(ZipArchiveItem& entry, VXUINT32 codePage = VX_CP_OEM)
{
    ZipArchiveItem::HeaderInfo info;
    VXBuffer header;
    const VXUINT32 size = entry.getCentralHeaderSize(info, 0, codePage);
    entry.writeCentralHeader(header, info);
    EXPECT_EQ(header.size(), size);
    return stringOf(header);
}

// The way back from centralHeaderOf. The new entry knows nothing but the bytes, so a value that a
// test gets from it must have been in the header.
ZipArchiveItemPtr readCentral(const std::string& header)
{
    ZipArchiveItemPtr entry = ZipArchiveItem::create();
    entry->readCentralHeader(vxMake<StringStream>(header), 0, VX_CP_OEM);
    entry->pinStoredName();
    return entry;
}

// With `what` 0 the times are returned as they stand; a flag can ask for aligned ones.
VXStat statOf(const ZipArchiveItem& entry, VXUINT16 what = 0)
{
    VXStat stat;
    entry.getStat(stat, what, nullptr);
    return stat;
}

} // namespace

TEST(ZipExtraField, EndsAtARecordThatDoesNotFitAndKeepsWithinItsLimit)
{
    // Four records of ID, length and data: ID 1 twice, ID 2 with no data, and ID 3 that claims
    // nine bytes where one is left.
    VXBuffer block(bytesOf(fromHex("0100 0100 aa  0200 0000  0100 0100 bb  0300 0900 cc")));
    // The first of two records with the same ID is the one found.
    EXPECT_EQ(toHex(*vxGetExtraFieldData(1, block)), "aa");
    // A record without data is still found, unlike one that does not fit.
    EXPECT_TRUE(vxGetExtraFieldData(2, block));
    EXPECT_FALSE(vxGetExtraFieldData(3, block));

    ASSERT_TRUE(vxAddExtraField(block, 1, bytesOf("z")));
    // Adding replaces both records of ID 1 and drops the broken tail. What is left of ID 2 comes
    // first, and the new record goes to the end.
    EXPECT_EQ(toHex(block), "02000000010001007a");

    VXBuffer large;
    // The limit of 65535 bytes includes the 4 for ID and length, so 65531 bytes of data fit and
    // 65532 do not.
    EXPECT_FALSE(vxAddExtraField(large, 1, bytesOf(std::string(65532, 'x'))));
    EXPECT_TRUE(vxAddExtraField(large, 1, bytesOf(std::string(65531, 'x'))));
    // The assignment empties the block first. With this last argument the limit is different, and
    // 70000 bytes fit.
    EXPECT_TRUE(vxAppendExtraField(block = {}, 1, bytesOf(std::string(70000, 'x')), ZIP_EXTRA_ARCHIVE));
}

TEST(ZipHeaders, UseZip64ExactlyForTheFieldsThatOverflow)
{
    // The value with all bits set is the mark for "see the ZIP64 record", so 0xFFFFFFFE still fits
    // the plain field and 0xFFFFFFFF does not. The record has 4 bytes of its own, 8 for each size
    // or offset and 4 for the segment: all four make 4 + 3 * 8 + 4 = 32.
    const struct {
        VXUINT64 size, compressSize, offset;
        VXUINT32 segment;
        std::size_t recordSize;
    } cases[] = {{0xFFFFFFFE, 1, 0xFFFFFFFE, 0xFFFE, 0},
                 {0xFFFFFFFF, 1, 2, 0, 12},
                 {1, 2, 1ULL << 40, 0xFFFF, 16},
                 {1ULL << 33, 1ULL << 34, 1ULL << 35, 70000, 32}};
    for (const auto& [size, compressSize, offset, segment, recordSize] : cases) {
        const auto entry = entryNamed(L"a");
        entry->setSize(size);
        entry->setCompressSize(compressSize);
        entry->setStreamPosition(offset, segment, VX_ITEM_POSITION_DATA);
        const std::string header = centralHeaderOf(*entry);
        EXPECT_EQ(header.size(), ZIP_CENTRAL_HEADER_SIZE + 1 + recordSize);

        const auto back = readCentral(header);
        // The extra size is 0 again, since the ZIP64 record goes into the fields and is not kept
        // as an extra record.
        EXPECT_EQ(std::tuple(back->getSize(), back->getCompressSize(), back->getStreamOffset(0),
                             back->getStreamSegment(0), back->getExtraSize()),
                  std::tuple(size, compressSize, offset, segment, 0U));
    }
}

TEST(ZipHeaders, ARewrittenLocalHeaderKeepsItsLayoutOrIsRefused)
{
    const auto entry = entryNamed(L"a");
    const auto out = vxMake<StringStream>();
    ZipArchiveItem::HeaderInfo info;
    const VXUINT32 size =
        entry->getLocalHeaderSize(info, VX_EXTRA_DATA_LOCAL | VX_EXTRA_DATA_LOCAL_ALL, 0, 0, VX_CP_OEM);
    // Added after the layout was measured; the header still has to come out at the measured size,
    // as data may already lie behind it.
    entry->appendExtraField(ZIP_EXTRA_ITEM_SIGNATURE, bytesOf("late"));
    EXPECT_EQ(entry->writeLocalHeader(out, info), size);

    // The first header fills `size` bytes, so the second one finds room for 5.
    out->capacity = size + 5;
    EXPECT_RAISES(VX_E_STREAM_FULL, entry->writeLocalHeader(out, info));
    // This size needs a ZIP64 field that the layout in `info` has no place for. The error differs
    // from the one above although the stream is still full, so the layout is checked before the
    // bytes go out.
    entry->setCompressSize(1ULL << 32);
    EXPECT_RAISES(VX_E_ZIP_ERROR, entry->writeLocalHeader(out, info));
}

TEST(ZipHeaders, AMaskedHeaderTellsNeitherNameNorDateNorSize)
{
    const auto entry = entryNamed(L"secret");
    entry->setSize(7);
    entry->setCheckSum(9);
    entry->setCompressSize(5);
    entry->setStreamPosition(26, 0, VX_ITEM_POSITION_DIRECTORY);
    const auto out = vxMake<StringStream>();
    entry->writeLocalHeader(out, 0, ZIP_HEADER_MASKED, VX_CP_OEM);
    // Time, date, CRC and full size are 0, and the name is replaced by the position 26 in hex,
    // "1a". The compressed size of 5 stays, and so do version and method; flag 0x2000 marks the
    // header as masked.
    EXPECT_EQ(out->data, fromHex("504b0304 0a00 0020 0800 00000000 00000000 05000000 00000000 0200 0000 3161"));
}

TEST(ZipHeaders, LengthsNeverWrap)
{
    // A name's length is stored in 16 bits. 65536 would wrap to 0, so the entry is refused.
    EXPECT_RAISES(VX_E_ARCHIVE_INVALID_NAME, centralHeaderOf(*entryNamed(std::wstring(65536, L'n').c_str())));

    const auto entry = entryNamed(L"a");
    entry->setComment(std::wstring(40000, L'\u00e9').c_str());
    entry->setGeneralFlags(ZIP_FLAG_UTF8);
    // Each of these characters takes two bytes in UTF-8. 32767 of them make 65534 bytes; one more
    // would pass 65535, so the comment is cut there, between characters.
    EXPECT_EQ(readCentral(centralHeaderOf(*entry))->getComment(), std::wstring(32767, L'\u00e9'));

    // With its 4 bytes of ID and length this record takes 65534 bytes, which fits by itself. The
    // size set next needs a ZIP64 record of 12 bytes, and together they are too long.
    entry->addExtraField(0x4242, bytesOf(std::string(65530, 'x')));
    entry->setSize(1ULL << 32);
    EXPECT_RAISES(VX_E_ZIP_EXTRA_TOO_LARGE, centralHeaderOf(*entry));
}

TEST(ZipHeaders, ACopyKeepsBytesAndTimesThatCannotBeRebuilt)
{
    std::string header = centralHeaderOf(*entryNamed(L"ab"));
    // The header ends with the name, so this changes "b" to a byte that is not valid UTF-8 where
    // it stands.
    header.back() = '\xe4';
    header.replace(12, 4, fromHex("ffff ffff")); // Second 62 of minute 63 of hour 31.
    const auto copy = ZipArchiveItem::create(*readCentral(header));
    const std::string rewritten = centralHeaderOf(*copy, VX_CP_UTF8);
    // The first 16 bytes include the flags and the impossible time and date. They stay the same
    // even though the copy is written for UTF-8.
    EXPECT_EQ(rewritten.substr(0, 16), header.substr(0, 16));
    EXPECT_EQ(rewritten.substr(ZIP_CENTRAL_HEADER_SIZE), "a\xe4");

    // Once a name or date is set, the kept bytes must give way to the new value.
    copy->setName(L"other");
    copy->setDate(VXDate(VXUINT64{1700000000}), VX_DATE_MODIFY);
    const auto changed = readCentral(centralHeaderOf(*copy));
    EXPECT_STREQ(changed->getName(), L"other");
    EXPECT_EQ(changed->getDate(VX_DATE_MODIFY), VXDate(VXUINT64{1700000000}));
}

TEST(ZipHeaders, AUnicodePathCountsOnlyWhileItsChecksumMatches)
{
    // 43beb7e8 is the CRC-32 of "a" with the low byte first. The record holds it to show which
    // header name it belongs to, followed by the Unicode name in UTF-8.
    for (const auto& [crc, expected] : {std::pair("43beb7e8", L"\u00e9"), std::pair("00000000", L"a")}) {
        const auto entry = entryNamed(L"a");
        entry->addExtraField(ZIP_EXTRA_UNICODE_PATH, bytesOf(fromHex(std::string("01") + crc + "c3a9")));
        const auto back = readCentral(centralHeaderOf(*entry));
        EXPECT_STREQ(back->getName(), expected);
        // The record is used up or dropped on reading, whether its checksum matched or not.
        EXPECT_EQ(back->getExtraSize(), 0U);
    }
}

// In traditional encryption the check byte is compared with the file time if the entry has a
// descriptor and with the CRC if not. Losing the flag in a copy would make the right password look
// wrong.
TEST(ZipArchiveItem, OnlyATraditionallyEncryptedCopyKeepsItsDescriptor)
{
    for (const auto method :
         {VX_ENCRYPT_METHOD_NONE, VX_ENCRYPT_METHOD_TRADITIONAL, VX_ENCRYPT_METHOD_AE2, VX_ENCRYPT_METHOD_AES256}) {
        const auto entry = entryNamed(L"a");
        entry->setGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR);
        entry->setEncryptMethod(method, 256, 0);
        EXPECT_EQ(ZipArchiveItem::create(*entry)->hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR),
                  method == VX_ENCRYPT_METHOD_TRADITIONAL);
    }
}

TEST(ZipArchiveItem, KeepsLongIdsLateDatesAndLinkTargets)
{
    VXStat link(L"l", VX_STAT_NAME);
    link.setAttributes(vxAttributesOfMode(S_IFLNK | 0777));
    // One more than 16 bits can hold, so the old Unix record has no room for this ID.
    link.setUserID(65536);
    link.setGroupID(7);
    link.setLinkName(L"target");
    // Lies beyond 2147483647, the last second of a signed 32-bit time.
    link.setModifyDate(VXDate(VXUINT64{3000000000}));
    const auto entry = ZipArchiveItem::create();
    entry->setStat(link, 0);

    const auto back = readCentral(centralHeaderOf(*entry));
    const VXStat stat = statOf(*back);
    EXPECT_EQ(back->isLink(), VX_LINK_SYMBOLIC);
    EXPECT_EQ(stat.getLinkName(), L"target");
    EXPECT_EQ(std::pair(stat.getUserID(), stat.getGroupID()), std::pair(65536U, 7U));
    EXPECT_EQ(stat.getModifyDate(), link.getModifyDate());
    // Bytes 8 and 9, behind two times of 4 bytes, are the user ID. They hold 0xFFFE for the ID
    // that does not fit, while the real 65536 is still read back above.
    EXPECT_EQ(toHex(back->findExtraField(ZIP_EXTRA_UNIX)->subspan(8, 2)), "feff");
}

// The header says 1700000000, the extended record a number of minutes more. At 120 minutes both
// extended times move back by 7200 seconds, which brings the modification time to that of the
// header; at 59 minutes nothing moves.
TEST(ZipArchiveItem, AlignsExtendedTimesOnlyFromAnHourOn)
{
    for (const auto& [minutes, shift] : {std::pair(59, 0), std::pair(120, 7200)}) {
        const auto entry = entryNamed(L"a");
        VXStat times(nullptr, VX_STAT_NONE);
        times.setModifyDate(VXDate(VXUINT64(1700000000 + 60 * minutes)));
        times.setAccessDate(VXDate(VXUINT64{1600000000}));
        entry->setExtraNTFS(times);
        const VXStat stat = statOf(*entry, VX_ITEM_STAT_ALIGN_TIMES);
        EXPECT_EQ(stat.getModifyDate(), times.getModifyDate() - VXDateSpan(shift));
        EXPECT_EQ(stat.getAccessDate(), times.getAccessDate() - VXDateSpan(shift));
        // A time that was not set must not appear through the alignment.
        EXPECT_FALSE(stat.has(VX_STAT_CREATE_DATE));
    }
}

TEST(ZipArchiveItem, AttributesThatOnlyLookLikeALinkMakeNone)
{
    const auto entry = entryNamed(L"a");
    entry->setSize(10);
    entry->setAttributes(VX_ATTR_COMPRESSED | VX_ATTR_ARCHIVE);
    EXPECT_EQ(readCentral(centralHeaderOf(*entry))->isLink(), VX_LINK_NONE);

    entry->setAttributes(vxAttributesOfMode(S_IFLNK | 0777));
    std::string header = centralHeaderOf(*entry);
    // The mode says link and the entry has data but no target yet, so the target still has to be
    // read from the data.
    EXPECT_TRUE(readCentral(header)->needLinkName());
    // Offset 36 is the field for internal attributes. With this mark the entry is no link,
    // whatever its mode says.
    header[36] = ZIP_INTERNAL_AUTHENTICITY;
    EXPECT_FALSE(readCentral(header)->hasFlag(VX_ITEM_FLAG_LINK));
}

TEST(ZipArchiveItem, RecipientHashesAreNeverMoreThanTheRecordHolds)
{
    const auto entry = entryNamed(L"a");
    entry->setEncryptMethod(VX_ENCRYPT_METHOD_AES256, 256, 0);
    VXBuffer hashes;
    // The record ends with 4 bytes of hashes of 2 bytes each, so a count of 2 fits and 3 does not.
    // The last count is 0x80000001, which doubled in 32 bits wraps to 2 and would seem to fit.
    for (const auto& [count, expected] :
         {std::pair("02000000", 2U), std::pair("03000000", 0U), std::pair("01000080", 0U)}) {
        entry->addExtraField(ZIP_EXTRA_STRONG_ENCRYPTION,
                             bytesOf(fromHex(std::string("0200 1066 0001 0200") + count + "0480 0200 aaaa bbbb")));
        EXPECT_EQ(entry->getRecipientHashData(nullptr, nullptr, hashes), expected);
        // A refused count also has to leave the buffer empty, not with what it held from the case
        // before.
        EXPECT_EQ(hashes.size(), 2 * expected);
    }
}

TEST(ZipArchiveItem, StreamsAreSortedNamedSavedAndReleasedWithoutRecursion)
{
    const auto base = entryNamed(L"f");
    base->addAltStream(entryNamed(L"b"), VX_ALT_STREAM_NTFS_STREAM);
    base->addAltStream(entryNamed(L""), VX_ALT_STREAM_NTFS_ACL);
    // A second stream of the same kind and name is refused.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, base->addAltStream(entryNamed(L"b"), VX_ALT_STREAM_NTFS_STREAM));

    VXBuffer blob;
    VXPtr<VXArchiveItem> back;
    ASSERT_EQ(vxSaveZipArchiveItemCD(base, blob), VX_S_OK);
    ASSERT_EQ(vxCreateZipArchiveItem(blob, back), VX_S_OK);
    auto* streams = vx_qi<VXItemCollection>(back);
    // The ACL was added last but comes first, so the order is that of sorting. The paths are made
    // of the file's name, a mark for the kind and the stream's own name.
    EXPECT_EQ(streams->getItem(0, VX_ITEM_FLAG_NON_FOLDER)->getPath(), L"f@@NTFS@ACL@");
    EXPECT_EQ(streams->getItem(1, VX_ITEM_FLAG_NON_FOLDER)->getPath(), L"f@@NTFS@STREAM@b");

    // 199999 streams arrive in falling order, each to be placed before all earlier ones. They are
    // released at the end of the test, where one nested call for each would exhaust the stack.
    const auto crowded = entryNamed(L"f");
    for (int number = 999999; number > 800000; --number)
        crowded->addAltStream(entryNamed(std::to_wstring(number).c_str()), VX_ALT_STREAM_NTFS_STREAM);
}

TEST(ZipCentralDirEnd, WritesZip64OnlyWhenNeededAndReadsItBack)
{
    // The plain record is 22 bytes, and the ZIP64 record with its locator adds 56 + 20 = 76.
    // Encryption adds 28 bytes of fields and the hash of 4, even for a single entry.
    const struct {
        VXUINT64 count;
        bool encrypted;
        std::size_t size;
    } cases[] = {{65535, false, 22}, {65536, false, 22 + 76}, {1, true, 22 + 76 + 28 + 4}};
    for (const auto& [count, encrypted, size] : cases) {
        ZipCentralDirEnd end;
        end.setItemCount(count);
        end.setComment(L"note");
        if (encrypted) {
            end.setEncryptMethod(VX_ENCRYPT_METHOD_AES256, 256, 1);
            end.setHash(VX_HASH_ALG_CRC32, bytesOf("1234"));
        }
        const auto stream = vxMake<StringStream>();
        end.write(stream, false);
        // The 4 bytes on top are the comment "note".
        EXPECT_EQ(stream->data.size(), size + 4);
        // The CRC is stored with its bytes reversed, yet getHash returns them in the order they
        // were set.
        EXPECT_EQ(stream->data.find("4321") != std::string::npos, encrypted);

        ZipCentralDirEnd back;
        ASSERT_TRUE(back.read(stream, true));
        EXPECT_EQ(back.getItemCount(), count);
        EXPECT_STREQ(back.getComment(), L"note");
        EXPECT_EQ(stringOf(back.getHash()), encrypted ? "1234" : "");

        if (size > ZIP_CENTRAL_END_SIZE) {
            // The stream starts with the ZIP64 record, whose length field is at offset 4. It now
            // claims 2 to the power of 40 bytes, and reading has to fail on that instead of
            // believing it.
            stream->data.replace(4, 8, fromHex("0000000000010000"));
            EXPECT_RAISES(VX_E_ZIP_CENTRAL_END, back.read(stream, true));
        }
    }
}

TEST(ZipCentralDirEnd, IsFoundBehindTheLongestCommentAndNoFurther)
{
    // The comment length in the record is 0 although other bytes follow, and the record still has
    // to be found.
    const std::string record = fromHex("504b0506") + std::string(18, '\0');
    EXPECT_TRUE(ZipCentralDirEnd::find(vxMake<StringStream>(record + std::string(65535, 'c')), nullptr, nullptr));
    // The length field has 16 bits, so no comment exceeds 65535 bytes. One more puts the record
    // out of reach, and 21 bytes are too few for a record at all.
    EXPECT_FALSE(ZipCentralDirEnd::find(vxMake<StringStream>(record + std::string(65536, 'c')), nullptr, nullptr));
    EXPECT_FALSE(ZipCentralDirEnd::find(vxMake<StringStream>(record.substr(0, 21)), nullptr, nullptr));
}

/// A local header and its data, stored; with a descriptor behind them where `described`, as a writer to a pipe leaves.
/// Only the sizes are weighed, so the CRC is left 0.
std::string localEntry(std::string_view name, std::string_view data, bool described)
{
    VXBuffer entry;
    constexpr VXUINT32 crc = 0;
    // A writer to a pipe does not know the size when it writes the header, so the header says 0
    // and the descriptor tells it.
    const VXUINT32 size = described ? 0 : static_cast<VXUINT32>(data.size());
    ByteWriter(entry)
        .u32le(ZIP_LOCAL_SIG)
        .u16le(20)
        .u16le(described ? ZIP_FLAG_DATA_DESCRIPTOR : 0)
        .u16le(0)
        .u32le(0x210000)
        .u32le(described ? 0 : crc)
        .u32le(size)
        .u32le(size)
        .u16le(static_cast<VXUINT16>(name.size()))
        .u16le(0)
        .bytes(bytesOf(name))
        .bytes(bytesOf(data));
    if (described)
        ByteWriter(entry).u32le(ZIP_DATA_DESCRIPTOR_SIG).u32le(crc).u32le(data.size()).u32le(data.size());
    return stringOf(entry);
}

/// `count` end records of an archive of one entry, each placing its directory elsewhere.
std::string endRecords(int count)
{
    // Each record is 22 bytes long and claims a directory of 46 bytes, the fixed length of one
    // central header. The offsets 0, 7, 14 and so on make each claim different, so no answer
    // serves for two.
    VXBuffer records;
    for (int index = 0; index < count; ++index)
        ByteWriter(records).u32le(ZIP_CENTRAL_END_SIG).zeros(4).u16le(1).u16le(1).u32le(46).u32le(index * 7).u16le(0);
    return stringOf(records);
}

/// `entries` entries, then a stored archive that holds `records` end records, and no directory.
std::string entriesBeforeStoredRecords(int entries, bool described, int records)
{
    std::string archive;
    for (int index = 0; index < entries; ++index)
        archive += localEntry(std::to_string(index), "d", described);
    // The records lie in the data of j.jar, so they belong to that entry and not to the archive
    // around it.
    return archive + localEntry("j.jar", localEntry("in.txt", "x", false) + endRecords(records), described);
}

/// Counts the bytes read through it.
class CountedReads final : public FilteredStream {
public:
    explicit CountedReads(VXStream* inner) : FilteredStream(inner) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        // Counts what was delivered, which may be less than what was asked for.
        const VXUINT32 count = inner().read(buffer, size);
        bytes += count;
        return count;
    }
    VXUINT32 write(const void*, VXUINT32) override { vxRaise(VX_E_STREAM_CANNOT_WRITE); }

    VXUINT64 bytes = 0;
};

TEST(ZipCentralDirEnd, RecordsStoredInAnEntryAreWeighedInTimeThatGrowsWithTheFileAlone)
{
    // Without descriptors the headers tell how far j.jar reaches; with them its end has to be
    // found in the data.
    for (const bool described : {false, true}) {
        const std::string archive = entriesBeforeStoredRecords(1000, described, 1000);
        const auto counted = vxMake<CountedReads>(vxMake<StringStream>(archive));
        ZipCentralDirEnd end;
        // The thousand records are all data of j.jar, so the archive has no end record of its own.
        EXPECT_FALSE(end.read(counted, true)) << described;
        // Following the headers again for each record read them a thousand times.
        EXPECT_LT(counted->bytes, 20 * archive.size()) << described;

        // The archive's own records, behind the stored ones, are still taken.
        const std::string own = archive + endRecords(1);
        // The same object is used again after the failed read, which must leave nothing behind
        // that spoils this one.
        ASSERT_TRUE(end.read(vxMake<StringStream>(own), true)) << described;
        EXPECT_EQ(end.getRecordOffset(), own.size() - ZIP_CENTRAL_END_SIZE) << described;
    }
}

TEST(ZipCentralDirEnd, WeighingEndsOnceTheRunIsInterrupted)
{
    // The library gets the address of this local flag, so it has to be taken back before the test
    // returns.
    std::atomic<bool> interrupted = true;
    vxSetInterrupt(&interrupted);
    ZipCentralDirEnd end;
    EXPECT_RAISES(VX_E_ABORT, end.read(vxMake<StringStream>(entriesBeforeStoredRecords(10, true, 10)), true));
    interrupted = false;
    // The same input, once the flag is cleared, is read to its end and gives the ordinary answer.
    EXPECT_FALSE(end.read(vxMake<StringStream>(entriesBeforeStoredRecords(10, true, 10)), true));
    vxSetInterrupt(nullptr);
}

TEST(ZipAVHash, MatchesTheValueInTheAttributes)
{
    const VXHashPtr hash = vxCreateHash(nullptr, VX_HASH_ALG_ZIPAV);
    // 259 bytes of 255 add up to 66045, which leaves 0x01FD in 16 bits, and an odd number of 0xFF
    // combined by XOR gives 0xFF.
    hash->calculate(std::string(259, '\xff').data(), 259);
    // Above the low byte 0x20 the value holds 01FD and then FF at the top. The second value
    // differs at the top alone and has to fail.
    EXPECT_TRUE(vx_qi<ZipAVHash>(hash)->verify(0xFF01FD20));
    EXPECT_FALSE(vx_qi<ZipAVHash>(hash)->verify(0x0001FD20));
}

TEST(ZipRecordLenStream, PutsLineEndsBetweenRecordsHoweverTheyArrive)
{
    // In steps of 1 the four-byte lengths arrive in pieces, so the stream has to keep its place
    // between calls; a step of 100 brings all 15 bytes at once.
    for (const VXUINT32 step : {1U, 100U}) {
        const auto lines = vxMake<StringStream>();
        const std::string records = fromHex("02000000 6162 00000000 01000000 63");
        // The records are "ab", an empty one and "c". Line ends go between them and not behind the
        // last, which makes 3 + 2 * 2 = 7 bytes.
        EXPECT_EQ(writeInSteps(ZipRecordLenStream::create(lines, VX_EOL_CRLF), records, step), 7U);
        EXPECT_EQ(lines->data, "ab\r\n\r\nc");
    }
}
