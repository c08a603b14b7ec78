#include "../write/ZipWriterFixture.h"

#include "codecs/ZipCipher.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXZipSfx.h>

#include <array>

namespace {

class ZipSfxLibraryTest : public ZipWriterFixture {
protected:
    struct Stub {
        const char* name;
        VXCSTR comment;
        std::string program;
        VX_ENCRYPT_METHOD cipher = VX_ENCRYPT_METHOD_TRADITIONAL;
    };

    VXPtr<VXZipSfxLibrary> libraryOf(std::vector<Stub> stubs)
    {
        const VXCreateArchivePtr writer = create("stubs.dat");
        itemOptions->setCompressMethod(VX_COMPRESS_METHOD_STORE, 0, 0);
        for (Stub& stub : stubs) {
            const std::size_t scrambled = std::min<std::size_t>(stub.program.size(), 65535);
            for (std::size_t i = 0; i < scrambled; ++i)
                stub.program[i] ^= static_cast<char>(scrambled - i);
            VXStat stat = fileStat(stub.name, stub.program.size());
            stat.setComment(stub.comment);
            itemOptions->setEncryptMethod(stub.cipher, 256, 0);
            writer->addItem(context, stat, nullptr, vxMake<StringStream>(stub.program), itemOptions);
        }
        writer->save(context);
        folder.write("stubs.dat.key", "an older one\nsecret\n");
        return reopen();
    }

    VXPtr<VXZipSfxLibrary> reopen() { return vxCreateZipSfxLibrary(session, folder.widePath("stubs.dat")); }

    static std::string saved(VXSfxEngine* engine)
    {
        const auto stream = vxMake<StringStream>();
        engine->save(stream);
        return stream->data;
    }
};

TEST_F(ZipSfxLibraryTest, EnginesAreDescribedByNameAndComment)
{
    const auto library = libraryOf({{"WIN32_X86_G1", L"Windows|1|62|1|more", "x"},
                                    {"WIN32_X86_G2", L"Own id|2000A|61|4|", "x", VX_ENCRYPT_METHOD_AES256},
                                    {"SOL2X_SPC", L"no fields", "x", VX_ENCRYPT_METHOD_AE2},
                                    {"README", L"Text|5|1|1|", "x", VX_ENCRYPT_METHOD_NONE}});

    std::vector<std::tuple<std::wstring, VXUINT32, VXUINT32, VXUINT32>> found;
    const auto engines = library->getIterator();
    while (const auto engine = engines->next())
        found.emplace_back(engine->getDescription(), engine->getID(), engine->getVersion(), engine->getFlags());
    EXPECT_EQ(found, (decltype(found){
                         {L"", 0x10000000, 0, 0}, {L"Windows", 0x10001, 62, 0xFFF3}, {L"Own id", 0x2000A, 61, 4}}));

    EXPECT_STREQ(library->getEngine(L"65537th")->getName(), L"WIN32_X86_G1");
    EXPECT_EQ(library->getEngine(L"SOL2X_SPC")->getPlatform(), 0x1000u);
    EXPECT_FALSE(library->getEngine(L"README"));
    EXPECT_TRUE(library->getOptions(library->getEngineByID(0x10001)));
    EXPECT_FALSE(library->getOptions(library->getEngineByID(0x2000A)));
    EXPECT_FALSE(vxCreateZipSfxLibrary(session, folder.widePath("stubs.dat.key"))->getIterator());
}

TEST_F(ZipSfxLibraryTest, StubsAreUnscrambledAndMarkedWhereThereIsRoom)
{
    const std::string elf = "\177ELF" + randomBytes(100'000);
    const std::string dos = "MZ" + randomBytes(100);
    const auto library = libraryOf({{"LNX", L"", elf}, {"DOS", L"", dos}, {"DOSJR", L"", dos}, {"TINY", L"", "MZ!"}});

    EXPECT_TRUE(saved(library->getEngine(L"LNX")) == std::string(elf).replace(8, 4, "PK00"));
    EXPECT_EQ(saved(library->getEngine(L"DOS")), std::string(dos).replace(0x20, 4, "PK00"));
    EXPECT_EQ(saved(library->getEngine(L"DOSJR")), dos);
    EXPECT_EQ(saved(library->getEngine(L"TINY")), "MZ!");

    std::string damaged = folder.read("stubs.dat");
    damaged[50'000] ^= 1;
    folder.write("stubs.dat", damaged);
    EXPECT_RAISES(VX_E_ARCHIVE_CHECKSUM, saved(reopen()->getEngine(L"LNX")));
    folder.write("stubs.dat.key", "only a wrong one");
    EXPECT_NE(statusOf([&] { saved(reopen()->getEngine(L"DOS")); }), VX_S_OK);
}

TEST_F(ZipSfxLibraryTest, AnOlderPasswordThatOpensTheHeaderGivesWayToTheNext)
{
    const std::string dos = "MZ" + randomBytes(100);
    libraryOf({{"DOS", L"", dos}});
    const std::string library = folder.read("stubs.dat");
    ByteReader local(bytesOf(library).subspan(26));
    const std::size_t nameLength = local.u16le();
    const std::string header = library.substr(30 + nameLength + local.u16le(), VX_CRYPT_HEADER_SIZE);
    const auto checkByte = [&](const std::string& password) {
        VXCryptKeys keys;
        vxcrypt_reset(password.data(), password.size(), keys);
        std::array<std::uint8_t, VX_CRYPT_HEADER_SIZE> plain;
        vxdecrypt(reinterpret_cast<const std::uint8_t*>(header.data()), plain.data(), plain.size(), keys);
        return plain.back();
    };
    // One wrong password in 256 passes the header's check, as the right one does.
    std::string older;
    for (int i = 0; checkByte(older = "older " + std::to_string(i)) != checkByte("secret"); ++i) {
    }
    folder.write("stubs.dat.key", older + "\nsecret\n");

    EXPECT_EQ(saved(reopen()->getEngine(L"DOS")), std::string(dos).replace(0x20, 4, "PK00"));
    folder.write("stubs.dat.key", older + "\n");
    EXPECT_RAISES(VX_E_ARCHIVE_CHECKSUM, saved(reopen()->getEngine(L"DOS")));
}

TEST_F(ZipSfxLibraryTest, TheWriterKeepsOnlyTheOptionsThatTheStubHas)
{
    const auto library = libraryOf({{"WIN32_X86_C", L"Console|1|62|0|", "MZ" + randomBytes(100)}});
    const auto block = vxCreateZipSfxOptions();
    block->setFlags(VX_SFX_FLAG_UTF8 | VX_SFX_FLAG_RUN_AFTER | VX_SFX_FLAG_LOG_FILE | VX_SFX_OVERWRITE_NEVER);
    block->setTitle(L"dropped");
    block->setRunAfter(L"kept");
    options->setSfxEngine(library->getEngine(L"WIN32_X86_C"), block);
    write("a.exe", {{"file", "data"}}, VX_ARCHIVE_FLAG_SEQUENTIAL);

    const auto stored = vxCreateZipSfxOptions();
    const VXExtractArchivePtr archive = open("a.exe");
    ASSERT_TRUE(stored->load(archive->getSfxStream()));
    EXPECT_EQ(stored->getFlags(), VX_SFX_FLAG_RUN_AFTER | VX_SFX_FLAG_LOG_FILE);
    EXPECT_STREQ(stored->getRunAfter(), L"kept");
    EXPECT_EQ(stored->getTitle(), nullptr);
    EXPECT_EQ(folder.run("unzip -p -P secret a.exe"), "data");
}

} // namespace
