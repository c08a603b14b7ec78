/*
 * Packs two random files with outside tools as 7z, ARJ, compress and BinHex, and checks that the
 * library gives the same bytes back or raises the expected error. The fixture writes `files` to
 * disk, where the tools find them, and the same map is the expected result. Passwords and folders
 * for missing volumes are queued on the listener before the step that asks for them. Errors that
 * end a call are raised, while those of single items gather in `failures`.
 */
#include "support/StringStream.h"
#include "support/ZipTesting.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXFileStream.h>

namespace {

class ReadOnlyArchiveTest : public ZipFixture {
protected:
    // `files` is declared further down but already filled here, since member initialisers run
    // before the constructor's body.
    ReadOnlyArchiveTest()
    {
        for (const auto& [name, data] : files)
            folder.write(name, data);
    }

    std::string extractOne(VXExtractArchive* archive, VXCSTR name)
    {
        const auto target = vxMake<StringStream>();
        archive->extractToStream(context, archive->findItem(name, VX_ITEM_FLAG_NON_FOLDER), target,
                                 VX_EXTRACT_STREAM_CHECKED);
        return target->data;
    }

    const FileContents files = {{"a", randomBytes(30'000)}, {"b", randomText(50'000)}};
};

TEST_F(ReadOnlyArchiveTest, SingleItemsOf7zShareOnePassword)
{
    // Only the data are encrypted, not the list of names, so the archive opens without a password.
    folder.run("7z a -psecret e.7z a b");
    const auto archive = open("e.7z", VX_ARCHIVE_TYPE_7ZIP);
    EXPECT_RAISES(VX_S_NEED_PASSWORD, extractOne(archive, L"b"));

    newContext();
    listener->passwords = {"secret"};
    EXPECT_EQ(extractOne(archive, L"b"), files.at("b"));
    EXPECT_EQ(extractOne(archive, L"a"), files.at("a"));
    // Both items came through the same context, so the password was asked for once and then
    // reused.
    EXPECT_EQ(listener->retries.size(), 1U);
}

TEST_F(ReadOnlyArchiveTest, FipsModeGives7zNoPassword)
{
    // -mhe encrypts the list of names too, so opening alone already needs the password.
    folder.run("7z a -psecret -mhe e.7z a");
    listener->passwords = {"secret"};
    const auto refusedUnasked = [&] {
        vxSetFIPS();
        return statusOf([&] { open("e.7z", VX_ARCHIVE_TYPE_7ZIP); }) == VX_E_CRYPTO_NOT_FIPS &&
               listener->retries.empty();
    };
    // The mode cannot be left again, so it gets a process of its own.
    EXPECT_EXIT(_exit(refusedUnasked() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(ReadOnlyArchiveTest, AFailingTargetEnds7zExtractionWithItsOwnError)
{
    // Even the smaller file, at 30'000 bytes, is longer than a chunk of 16k, so the data span
    // several chunks.
    folder.run("7z a -m0=lzma2:c=16k:d=16k -mmt4 x.7z a b");
    const auto archive = open("x.7z", VX_ARCHIVE_TYPE_7ZIP);
    // Hands out a stream that is already closed, so the first write to it fails. It captures
    // nothing; the list of results comes in through the last parameter.
    const auto callback = [](VXArchiveContext*, VXArchiveItem*, VX_EXTRACT_PHASE phase, VXStreamPtr& target,
                             VXUINT32 result, void* results) {
        if (phase == VX_EXTRACT_PHASE_OPEN) {
            target = vxCreateFileStream(L"/dev/null", VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING);
            target->close();
        }
        if (phase == VX_EXTRACT_PHASE_DONE)
            static_cast<std::vector<VXUINT32>*>(results)->push_back(result);
        return VX_S_OK;
    };
    EXPECT_RAISES(VX_E_STREAM_CLOSED, archive->extractArchive(context, callback, &failures, 0));
    // A single entry: the extraction stopped at the first item and did not go on to the second.
    // The archive must still be usable afterwards.
    EXPECT_EQ(failures, std::vector{VX_E_STREAM_CLOSED});
    EXPECT_EQ(extractAll(archive), files);
}

TEST_F(ReadOnlyArchiveTest, AVolumeThatTheUserLocatedIsRemembered)
{
    folder.run("arj a -v10k -y v.arj a b && mv v.arj v.ARJ && mkdir far && mv v.a0* far");
    EXPECT_RAISES(VX_E_STREAM_SEGMENT_NOT_FOUND, open("v.ARJ", VX_ARCHIVE_TYPE_ARJ));

    // The first folder does not have the volume, so the search must go on to the second.
    listener->folders = {folder.path("wrong"), folder.path("far")};
    const auto archive = open("v.ARJ", VX_ARCHIVE_TYPE_ARJ);
    EXPECT_EQ(extractAll(archive), files);

    // The random bytes of "a" do not compress, so they run over from the first 10k volume into
    // this one. "b" lies further on and stays whole. No folder is offered again, so the place must
    // have been remembered.
    folder.run("echo damaged > far/v.a01");
    EXPECT_EQ(extractAll(archive).at("b"), files.at("b"));
    EXPECT_EQ(failures, std::vector{VX_E_ARCHIVE_CHECKSUM});
}

TEST_F(ReadOnlyArchiveTest, ArjIsFoundBehindAProgram)
{
    folder.run("arj a x.arj a b");
    // 6 and 499'993 bytes put the archive at offset 499'999, where it is still found. One byte
    // more puts it at 500'000, which is too far.
    std::string program = fromHex("4D5A 60EA 0400") + randomBytes(499'993);
    EXPECT_EQ(extractAll(openBytes(program + folder.read("x.arj"), VX_ARCHIVE_TYPE_ARJ)), files);
    program += '!';
    EXPECT_RAISES(VX_E_ARJ_HEADER, openBytes(program + folder.read("x.arj"), VX_ARCHIVE_TYPE_ARJ));
}

TEST_F(ReadOnlyArchiveTest, AStreamWithoutVolumesIsNotReadInCircles)
{
    // "a" is larger than a volume, so the archive needs a next one, which a bare stream cannot
    // name.
    folder.run("arj a -v10k -y v.arj a");
    EXPECT_RAISES(VX_E_STREAM_SEGMENT_NOT_FOUND, openBytes(folder.read("v.arj"), VX_ARCHIVE_TYPE_ARJ));
}

TEST_F(ReadOnlyArchiveTest, ArchivesOpenedAsSequentialAreExtractedToo)
{
    folder.run("7z a x.7z b && arj a x.arj b && compress -c b > x.Z &&"
               "binhex -d b | sed '1s/.*/(This file must be converted with BinHex 4.0)/' > x.hqx");
    for (const char* name : {"x.7z", "x.arj", "x.Z", "x.hqx"}) {
        const VX_ARCHIVE_TYPE type = vxDetectArchiveFileExt(VXString(name));
        const auto options = vxCreateArchiveOptions(type);
        options->setFlags(VX_ARCHIVE_OPTION_SEQUENTIAL);
        const auto source = vxMake<StringStream>(folder.read(name), 997);
        const FileContents found = extractAll(vxOpenArchiveStream(session, context, source, type, options));
        ASSERT_EQ(found.size(), 1U) << name;
        // Only the data are compared, as a .Z file stores no name.
        EXPECT_EQ(found.begin()->second, files.at("b")) << name;
        EXPECT_TRUE(failures.empty()) << name;
    }
}

} // namespace
