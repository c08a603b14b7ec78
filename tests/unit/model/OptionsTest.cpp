/*
 * Tests the objects that hold compression, item and archive options: how setters bring values into
 * range, and how the objects are copied, saved and loaded. Expected blobs are largely written out
 * as bytes, so that a shift in the stored layout shows. blobOf and load wrap saving and loading;
 * expectWholeBlobOnly adds the checks on cut, extended and too small blocks, and
 * expectRefusedBytes those on damaged ones.
 */
#include "model/ArchiveOptions.h"
#include "model/ItemOptions.h"
#include "support/NumberedCertificate.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXItemFilter.h>

namespace {

std::string blobOf(const VXPersistMemory& object)
{
    const VXBuffer blob = object.saveToBuffer();
    // sizeMax must be exact here, not just an upper bound.
    EXPECT_EQ(blob.size(), object.sizeMax(0));
    return stringOf(vxBytes(blob.base(), blob.size()));
}

VXUINT32 load(VXPersistMemory& object, std::string_view blob)
{
    // A block of exactly this size, so that the sanitizers see any read beyond it.
    const std::vector<char> bytes(blob.begin(), blob.end());
    return object.load(bytes.data(), static_cast<VXUINT32>(bytes.size()), 0);
}

/// `blob` loads into `fresh` and is saved from it unchanged, and neither a part of it nor a smaller block will do.
void expectWholeBlobOnly(VXPersistMemory& fresh, const std::string& blob)
{
    // The same object takes the cut blobs in turn, so a refused load must not keep the full one
    // from working afterwards.
    for (size_t size = 0; size < blob.size(); ++size)
        EXPECT_RAISES(VX_E_INVALID_PARAMETER, load(fresh, blob.substr(0, size))) << "cut to " << size;
    EXPECT_EQ(load(fresh, blob + "trailer"), blob.size());
    EXPECT_EQ(toHex(blobOf(fresh)), toHex(blob));

    // One byte too few. The dots must still be there afterwards, so save has to refuse before it
    // writes.
    std::string small(blob.size() - 1, '.');
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, fresh.save(small.data(), static_cast<VXUINT32>(small.size()), 0));
    EXPECT_EQ(small, std::string(small.size(), '.'));
}

void expectRefusedBytes(VXPersistMemory& object, const std::string& blob, std::initializer_list<size_t> offsets)
{
    for (const size_t offset : offsets) {
        // A new copy for each offset keeps one damage from hiding another. 0x7F has to be out of
        // range for the field there, or make a length reach past the end.
        std::string damaged = blob;
        damaged.at(offset) = '\x7F';
        EXPECT_RAISES(VX_E_INVALID_PARAMETER, load(object, damaged)) << "damaged at " << offset;
    }
}

void addRule(VXCompressProfile& profile, VXCSTR pattern, VX_COMPRESS_METHOD method)
{
    const VXPtr<VXCompressFilter> rule = vxCreateCompressFilter(nullptr);
    rule->getItemFilter()->addIncludePattern(pattern);
    rule->setCompressMethod(method, 0, 0);
    profile.addFilter(rule);
}

TEST(CompressMethod, BringsLevelAndOptionsIntoTheMethodsRange)
{
    // Level 0 gives the method's default, such as 5 for Deflate and 16 for PPMd. Other levels are
    // moved into range: 12 becomes 9 for Deflate64, 1 becomes 2 for PPMd, and 3072 becomes 4096
    // for Implode. Options are cut to the largest allowed value, as 300 to 256.
    const struct {
        VX_COMPRESS_METHOD method;
        VXUINT16 level, options, expectedLevel, expectedOptions;
    } cases[] = {
        {VX_COMPRESS_METHOD_STORE, 7, 0, 0, 0},
        {VX_COMPRESS_METHOD_DEFLATE, 0, 0x1FF, 5, 0xFF},
        {VX_COMPRESS_METHOD_DEFLATE64, 12, 0, 9, 0},
        {VX_COMPRESS_METHOD_BZIP2, 0, 0, 9, 0},
        {VX_COMPRESS_METHOD_BXL_IMPLODE, 2048, 1, 2048, 1},
        {VX_COMPRESS_METHOD_IMPLODE, 3072, 0, 4096, 0},
        {VX_COMPRESS_METHOD_LZMA, 200, 0, 200, 0},
        {VX_COMPRESS_METHOD_PPMD, 1, 100, 2, 100},
        {VX_COMPRESS_METHOD_PPMD, 20, 300, 16, 256},
        {VX_COMPRESS_METHOD_PPMD, 0, 255, 16, 255},
    };
    VXCompressMethod method;
    for (const auto& test : cases) {
        method.setMethod(test.method, test.level, test.options);
        EXPECT_EQ(std::pair(method.getLevel(), method.getOptions()),
                  std::pair(test.expectedLevel, test.expectedOptions))
            << test.method;
        VXCompressMethod loaded;
        expectWholeBlobOnly(loaded, blobOf(method));
        EXPECT_TRUE(loaded == method);
    }
}

TEST(CompressMethod, OneSetterLeavesTheOtherValues)
{
    VXCompressMethod method;
    method.setMethodID(VX_COMPRESS_METHOD_PPMD);
    // Level 0 would have given PPMd's default of 16, so the 5 shows that a new method ID keeps a
    // level that fits it.
    EXPECT_EQ(method.getLevel(), 5);
    method.setOptions(256);
    method.setLevel(6);
    EXPECT_EQ(blobOf(method), fromHex("6200 0600 0001"));
}

TEST(CompressProfile, TheFirstMatchingRuleWinsAlsoAfterLoading)
{
    const VXPtr<VXCompressProfile> profile = vxCreateCompressProfile();
    addRule(*profile, L"*.jpg", VX_COMPRESS_METHOD_STORE);
    addRule(*profile, L"a*", VX_COMPRESS_METHOD_BZIP2);
    const VXPtr<VXCompressProfile> loaded = vxCreateCompressProfile();
    expectWholeBlobOnly(*loaded, blobOf(*profile));

    for (const auto& [name, method] : {std::pair{L"a.jpg", VX_COMPRESS_METHOD_STORE},
                                       {L"a.txt", VX_COMPRESS_METHOD_BZIP2},
                                       {L"b.txt", VX_COMPRESS_METHOD_DEFLATE}})
        EXPECT_EQ(loaded->getCompressMethod(VXStat(name, VX_STAT_NONE)).getMethodID(), method);

    // Of a blob in version 2 just the version is read, and the rules loaded before are gone.
    EXPECT_EQ(load(*loaded, fromHex("0200 ffff")), 2u);
    EXPECT_FALSE(loaded->getFilterIterator()->next());
}

TEST(OptionBlob, TextsAreUtf16OfAtMost32767Units)
{
    const VXPtr<VXCompressProfile> profile = vxCreateCompressProfile();
    // The length of a text counts bytes: the last character takes two units, so three characters
    // make 4 units and 8 bytes.
    const std::string blob = fromHex("0100 0800 6100 e900 3dd8 00de 0000 080005000000 0000");
    expectWholeBlobOnly(*profile, blob);
    EXPECT_STREQ(profile->getName(), L"a\u00e9\U0001F600");
    EXPECT_FALSE(profile->getDescription());
    // A surrogate without its partner is kept as it is, in both directions.
    expectWholeBlobOnly(*profile, fromHex("0100 0600 00dc 3dd8 6100 0000 080005000000 0000"));
    EXPECT_EQ(std::wstring(profile->getName()), (std::wstring{wchar_t{0xdc00}, wchar_t{0xd83d}, L'a'}));

    // The other fields take 14 bytes. The text takes 65534, and the two-byte length can hold
    // 65535.
    profile->setName(std::wstring(32767, L'a').c_str());
    EXPECT_EQ(blobOf(*profile).size(), 14u + 2 * 32767);
    // As many characters as before, but 32768 units, since the last one needs two. setName accepts
    // the text, and saving refuses it.
    profile->setName((std::wstring(32766, L'a') + L"\U0001F600").c_str());
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, profile->saveToBuffer());
}

TEST(ItemOptions, DefaultsFollowTheArchiveType)
{
    for (const auto& [type, method] : {std::pair{VX_ARCHIVE_TYPE_ZIP, "080005000000"},
                                       {VX_ARCHIVE_TYPE_BZIP2, "0c0009000000"},
                                       {VX_ARCHIVE_TYPE_OPENPGP, "000000000000"}}) {
        const VXPtr<VXItemOptions> options = vxCreateItemOptions(type);
        EXPECT_TRUE(vxView(options->getRelativePath()).ends_with(L'/'));
        options->setRelativePath(nullptr);
        const std::string blob = fromHex("02 00 ffffffff 00000000 02 000000000000 0300 00 00 04 00 00 07 01") +
                                 fromHex(method) + fromHex("00000000 0000");
        EXPECT_EQ(toHex(blobOf(*options)), toHex(blob));
        // The target is made for another archive type, so that its own defaults cannot stand in
        // for values that loading missed.
        expectWholeBlobOnly(*vxCreateItemOptions(VX_ARCHIVE_TYPE_TAR), blob);
    }
}

TEST(ItemOptions, SurviveCopyingAndTheirBlob)
{
    const VXPtr<VXItemOptions> options = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
    // The values differ from the defaults, so that a field left out of saving or copying shows.
    // Numbers are stored low byte first: 0x11223344 appears as 44332211.
    options->setAuthMethod(0x82);
    options->setAttributeMask(0x11223344);
    options->setAttributeAdd(0x55667788);
    options->setContentType(VX_CONTENT_BINARY);
    options->setEncryptMethod(VX_ENCRYPT_METHOD_AE2, 192, 0);
    options->setOptionFlags(0xABCD);
    options->setEOLMode(VX_EOL_REMOVE);
    options->setNameConvert(VX_NAME_CONVERT_OS2);
    options->setOverwrite(VX_OVERWRITE_INCREMENT);
    options->setProcessMode(VX_PROCESS_MODE_FRESHEN);
    options->setSaveActions(4);
    options->setTimeMask(5);
    options->setPathStorage(VX_PATH_STORE_FULL);
    options->setCompressMethod(VX_COMPRESS_METHOD_BZIP2, 3, 0);
    // Even an empty profile is saved inside the options as a blob of its own, 14 bytes long and
    // preceded by that length.
    options->setCompressProfile(vxCreateCompressProfile());
    options->setRelativePath(L"/a");

    const std::string blob = fromHex("02 82 44332211 88776655 01 0300c0000100 cdab 0a 02 06 01 04 05 03 0c0003000000"
                                     "0e000000 0100 0000 0000 080005000000 0000 0600 2f0061002f00");
    EXPECT_EQ(toHex(blobOf(*options)), toHex(blob));
    EXPECT_EQ(toHex(blobOf(*ItemOptions::create(options))), toHex(blob));

    const VXPtr<VXItemOptions> loaded = vxCreateItemOptions(VX_ARCHIVE_TYPE_TAR);
    expectWholeBlobOnly(*loaded, blob);
    // Every enumeration, the key length, and each length field.
    expectRefusedBytes(*loaded, blob, {10, 11, 13, 19, 20, 21, 22, 25, 32, 38, 50});

    // Version 1 lacks the four bytes at offset 6, the attributes to add. Loading it leaves that
    // field alone, and as this object still has it from the full blob, saving gives the full bytes
    // again.
    const std::string versionOne = '\x01' + blob.substr(1, 5) + blob.substr(10);
    EXPECT_EQ(load(*loaded, versionOne), versionOne.size());
    EXPECT_EQ(toHex(blobOf(*loaded)), toHex(blob));
    EXPECT_EQ(load(*loaded, '\x03' + blob), 1u);
}

TEST(Options, EncryptionGetsItsKeyLengthAndDefaultFlags)
{
    using Stored = std::pair<VXUINT32, VXUINT32>;
    constexpr Stored kRefused{96, 7}; // What was set before.
    // A method with a single key length gets it whatever is asked, as AES256 turns 40 into 256,
    // while AE2 refuses 100. Flags of 0 become a default, which for AES256 differs between items
    // and the directory. 0x10080 has 128 in its low 16 bits, so a length cut to 16 bits before the
    // check would look like 128.
    const struct {
        VX_ENCRYPT_METHOD method;
        VXUINT32 keyLength, flags;
        Stored forItems, forDirectory;
    } cases[] = {
        {VX_ENCRYPT_METHOD_NONE, 256, 0, {0, 0}, {0, 0}},
        {VX_ENCRYPT_METHOD_AES256, 40, 0, {256, 0x4101}, {256, 0x0101}},
        {VX_ENCRYPT_METHOD_3DES, 0, 2, {168, 2}, {168, 2}},
        {VX_ENCRYPT_METHOD_RC2, 64, 1, {64, 1}, {64, 1}},
        {VX_ENCRYPT_METHOD_AE1, 192, 0, {192, 1}, kRefused},
        {VX_ENCRYPT_METHOD_AE2, 100, 0, kRefused, kRefused},
        {VX_ENCRYPT_METHOD_RC4, 0x10080, 0, kRefused, kRefused},
        {VX_ENCRYPT_METHOD_RC2_OLD, 40, 0, kRefused, kRefused},
    };
    const VXPtr<VXItemOptions> item = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
    const VXPtr<VXArchiveOptions> archive = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    for (const auto& test : cases) {
        const auto check = [&](auto& options, Stored expected) {
            // Puts known values in place first, 96 bits and flags 7, so that a refused call can be
            // seen to leave them alone.
            options.setEncryptMethod(VX_ENCRYPT_METHOD_TRADITIONAL, 256, 7);
            const VXUINT32 status =
                statusOf([&] { options.setEncryptMethod(test.method, test.keyLength, test.flags); });
            EXPECT_EQ(status, expected == kRefused ? VX_E_INVALID_PARAMETER : VX_S_OK) << test.method;
            Stored stored;
            options.getEncryptMethod(&stored.first, &stored.second);
            EXPECT_EQ(stored, expected) << test.method;
        };
        check(*item, test.forItems);
        check(*vx_qi<VXArchiveOptionsCD>(archive), test.forDirectory);
    }
}

TEST(Options, SignersAreListedOncePerHashAndCopiedButNotLoaded)
{
    const VXPtr<VXItemOptions> options = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
    const auto add = [&](VXUINT32 number, VXUINT16 hashAlg) {
        return options->addSignature(vxMake<NumberedCertificate>(number), hashAlg, nullptr, 0);
    };
    EXPECT_EQ(add(1, VX_HASH_ALG_SHA1), 1u);
    // The same certificate with the same hash returns 1 again and adds nothing; with another hash,
    // as in the fourth call, it is a new entry.
    EXPECT_EQ(add(1, VX_HASH_ALG_SHA1), 1u);
    EXPECT_EQ(add(2, VX_HASH_ALG_SHA1), 2u);
    EXPECT_EQ(add(1, VX_HASH_ALG_SHA256), 3u);
    // This leaves certificate 2 with SHA-1 at index 0 and certificate 1 with SHA-256 at index 1.
    options->removeSignature(0);

    const VXPtr<VXItemOptions> copy = ItemOptions::create(options);
    // The blob holds no signers, so even loading an object's own blob empties its list.
    load(*options, blobOf(*options));
    EXPECT_EQ(options->getSignatureCount(), 0u);
    VXUINT16 hashAlg = 0;
    EXPECT_EQ(copy->getSignature(1, &hashAlg, nullptr)->getHashMapId(), 1u);
    EXPECT_EQ(hashAlg, VX_HASH_ALG_SHA256);
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, copy->getSignature(2, nullptr, nullptr));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, copy->removeSignature(2));
    EXPECT_RAISES(VX_E_NOT_INITIALIZED, copy->addRecipient(vxMake<NumberedCertificate>(1), 0));
}

TEST(ArchiveOptions, SurviveCopyingAndTheirBlob)
{
    const VXPtr<VXArchiveOptions> created = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    auto* options = vx_qi<ArchiveOptions>(created);
    options->setArchiveDate(VX_ARCHIVE_DATE_RETAIN);
    options->setAuthMethod(4);
    options->setExtraData(7);
    options->setFileWipe(VX_FILE_WIPE_NSA);
    options->setFlags(0x11223344);
    options->setFormatOption(VX_DISK_FMT_FULL);
    options->setItemLimit(0x0102030405060708);
    options->setItemSizeLimit(9);
    options->setSegmentSize(10);
    options->setTempPath(L"/");
    options->setCompressMethodID(VX_COMPRESS_METHOD_DEFLATE, 9, 0);
    options->setEncryptMethod(VX_ENCRYPT_METHOD_AES128, 0, 2);
    options->setHashAlg(VX_HASH_ALG_SHA256);
    options->setTimestampURL(L"u");
    // Neither value is stored as given: the blob has 16 for the limit of 40, and 32768 for the
    // buffer size of 0.
    options->setThreadLimit(40);
    options->setThreadBufferSize(0);
    options->setComment(L"note");

    const std::string blob =
        fromHex("04 03 04 07 02 44332211 01 0807060504030201 0900000000000000 0a00000000000000 02002f00"
                "080009000000 0e6680000200 0c80 02007500 10000000 00800000");
    EXPECT_EQ(toHex(blobOf(*options)), toHex(blob));
    const VXPtr<VXArchiveOptions> copy = ArchiveOptions::create(options);
    EXPECT_EQ(toHex(blobOf(*copy)), toHex(blob));
    // The comment is not in the blob, so a copy made by saving and loading would lose it.
    EXPECT_STREQ(vx_qi<ArchiveOptions>(copy)->getComment(), L"note");

    const VXPtr<VXArchiveOptions> loaded = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    expectWholeBlobOnly(*loaded, blob);
    // The wipe method, the encryption, the hash, and both text lengths.
    expectRefusedBytes(*loaded, blob, {4, 34, 44, 50, 52});
    // The version decides how far load reads: 1 ends after the temporary path, 2 after the hash, 3
    // after the timestamp URL. Version 5 is read for the 64 bytes known here, whereas item options
    // stop after a higher version's number.
    for (const auto& [version, size] : {std::pair{'\0', 1u}, {'\1', 38u}, {'\2', 52u}, {'\3', 56u}, {'\5', 64u}})
        EXPECT_EQ(load(*loaded, version + blob.substr(1) + "later fields"), size);
}

TEST(ArchiveOptions, OnlyAnExistingFolderReplacesTheSystemsTempPath)
{
    const TempFolder folder;
    const VXPtr<VXArchiveOptions> options = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    const VXString systemPath = options->getTempPath();
    options->setTempPath(folder.widePath());
    EXPECT_EQ(folder.widePath(), options->getTempPath());
    // A missing folder does not leave the earlier choice in place; the system's path comes back.
    options->setTempPath(folder.widePath("missing"));
    EXPECT_EQ(systemPath, options->getTempPath());
}

} // namespace
