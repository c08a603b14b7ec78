// OpenPGP messages protected by a passphrase, with gpg as the peer.

#include "support/ArchiveTesting.h"

#include <Arcavel/VXArchiveOptions.h>

namespace {

// A cipher under gpg's name and the engine's. The number is the one that gpg prints in a packet
// listing, such as "cipher 9," for AES256.
struct Cipher {
    std::string gpgName;
    VX_ENCRYPT_METHOD method;
    int number;
};

const Cipher kCiphers[] = {{"IDEA", VX_ENCRYPT_METHOD_IDEA, 1},     {"3DES", VX_ENCRYPT_METHOD_3DES, 2},
                           {"CAST5", VX_ENCRYPT_METHOD_CAST5, 3},   {"AES", VX_ENCRYPT_METHOD_AES128, 7},
                           {"AES192", VX_ENCRYPT_METHOD_AES192, 8}, {"AES256", VX_ENCRYPT_METHOD_AES256, 9}};

class Message : public ArchiveFixture {
protected:
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        folder.makeGpgHome();
        // Text comes first and random bytes after it, so the message holds data that compress well
        // and data that do not.
        content = randomText(100'000) + randomBytes(70'000);
        folder.write("file", content);
    }

    // There is no --yes here, and in batch mode gpg then refuses to overwrite a file. Callers
    // therefore redirect its output in the shell or remove the old file first.
    std::string gpg(const std::string& arguments)
    {
        return folder.run("GNUPGHOME=$PWD/gpg-home gpg --batch --quiet --pinentry-mode loopback --passphrase '" +
                              kPassphrase + "' " + arguments,
                          "gpg.log");
    }

    /// Writes "file", or what `fill` adds, into `name` with the engine.
    void write(const std::string& name, VX_ENCRYPT_METHOD method, bool armour,
               const std::function<void(VXDelayArchive*)>& fill = {})
    {
        // A failed assertion leaves only this method, not the test that called it; the test goes
        // on and finds no new message.
        auto* encryption = vx_qi<VXArchiveOptionsCD>(archiveOptions.get());
        ASSERT_TRUE(encryption);
        encryption->setEncryptMethod(method, 0, VX_ENCRYPT_FLAG_PASSWORD);
        archiveOptions->setFlags(armour ? VX_ARCHIVE_OPTION_ARMOR : 0);
        listener->passwords = {kPassphrase};
        const VXDelayArchivePtr archive = newArchive(VX_ARCHIVE_TYPE_OPENPGP);
        // `fill` runs before save(), so it can still change the files on disk after adding them.
        if (fill)
            fill(archive);
        else
            archive->addFile(context, folder.widePath("file"), nullptr, nullptr, nullptr, nullptr, 0);
        save(archive, name);
    }

    /// Whether the message holds "file" and nothing else, and all is well.
    bool holdsTheFile(const std::string& name)
    {
        // The comparison is with a map of one entry, so a second entry or another name gives
        // false. It is skipped after a failure, where the status already tells what went wrong.
        const VXUINT32 status = read(name);
        EXPECT_EQ(status, VX_S_OK) << name;
        return status == VX_S_OK && extracted == FileContents{{"file", content}};
    }

    /// The status that reading the message ends with, or that of its first failed item. Fills `extracted`.
    VXUINT32 read(const std::string& name, const std::string& passphrase = kPassphrase)
    {
        // A new context each time, so that what an earlier message left in the old one cannot open
        // this one.
        newContext();
        listener->passwords = {passphrase};
        // Emptied first, because a read that fails does not reach the assignment below and would
        // leave the previous message's files.
        extracted.clear();
        const VXUINT32 status = statusOf([&] { extracted = extractAll(openFile(name, storedPGPName())); });
        // An error that ended the reading comes first. If there was none, the first failed item
        // decides, and VX_S_OK is left only when no item failed.
        return status != VX_S_OK || failures.empty() ? status : failures.front();
    }

    static inline const std::string kPassphrase = "a passphrase";
    std::string content;
    FileContents extracted;
};

TEST_F(Message, GoesBothWaysWithGpgInEveryCipher)
{
    for (const auto& [gpgName, method, number] : kCiphers) {
        for (const bool armour : {false, true}) {
            SCOPED_TRACE(gpgName + (armour ? " armoured" : ""));
            gpg(std::string(armour ? "-a " : "") + "--cipher-algo " + gpgName + " -c -o - file > by-gpg.gpg");
            EXPECT_TRUE(holdsTheFile("by-gpg.gpg"));

            // Without this, the file from the previous round could pass for this round's.
            folder.run("rm -f ours.pgp");
            write("ours.pgp", method, armour);
            // Checks both ways: a message without armour must not begin with the header.
            EXPECT_EQ(folder.read("ours.pgp").starts_with("-----BEGIN PGP MESSAGE-----\n"), armour);
            EXPECT_TRUE(gpg("-d ours.pgp") == content);
            // The comma ends the number, so that looking for 1 does not match a 10.
            EXPECT_NE(gpg("--list-packets ours.pgp").find("cipher " + std::to_string(number) + ","), std::string::npos);
        }
    }
}

TEST_F(Message, AWrongPassphraseChangedDataOrACutNeverPass)
{
    gpg("-c -o - file > whole.gpg");
    const std::string whole = folder.read("whole.gpg");
    // A wrong passphrase must look like a missing one, not like damaged data.
    EXPECT_EQ(read("whole.gpg", "not the one"), VX_S_NEED_PASSWORD);
    EXPECT_TRUE(holdsTheFile("whole.gpg"));

    // Flips a single bit in a fresh copy, in the middle and near the end. Which error comes
    // depends on the place, so just success is ruled out.
    for (const size_t offset : {whole.size() / 2, whole.size() - 10, whole.size() - 1}) {
        std::string changed = whole;
        changed[offset] ^= 1;
        folder.write("changed.gpg", changed);
        EXPECT_NE(read("changed.gpg"), VX_S_OK) << offset;
    }
    // The cuts range from 20 bytes left to a single byte missing.
    for (const size_t size : {size_t{20}, whole.size() / 2, whole.size() - 22, whole.size() - 1}) {
        folder.write("cut.gpg", whole.substr(0, size));
        EXPECT_NE(read("cut.gpg"), VX_S_OK) << size;
    }

    // Armour has a checksum of its own.
    gpg("-a -c -o - file > armoured.asc");
    EXPECT_TRUE(holdsTheFile("armoured.asc"));
    std::string text = folder.read("armoured.asc");
    // The checksum stands on a line of its own after an equals sign. With the line break at 100,
    // the sign is at 101 and the first checksum letter at 102.
    const size_t checksum = text.find("\n=") + 2;
    // The new letter differs from the old one and is still valid base64, so the text stays well
    // formed and only the checksum is wrong.
    text[checksum] = text[checksum] == 'A' ? 'B' : 'A';
    folder.write("armoured.asc", text);
    EXPECT_EQ(read("armoured.asc"), VX_E_ARCHIVE_CHECKSUM);
}

TEST_F(Message, ReadsTheOlderPacketAndEveryCompression)
{
    for (const std::string options : {"--rfc2440 --cipher-algo CAST5", "--compress-algo zlib", "--compress-algo bzip2",
                                      "--compress-algo none", "--store --compress-algo zip"}) {
        folder.run("rm -f by-gpg.gpg");
        // --store packs the file without encrypting it, so that one message has to open without
        // its passphrase being needed.
        gpg(options + (options.starts_with("--store") ? "" : " -c") + " -o by-gpg.gpg file");
        EXPECT_TRUE(holdsTheFile("by-gpg.gpg")) << options;
    }
}

TEST_F(Message, DataUnderACipherThatIsNotOursAreRefusedAsSuchAndNotAsAWrongPassphrase)
{
    for (const std::string cipher : {"BLOWFISH", "TWOFISH", "CAMELLIA128"}) {
        folder.run("rm -f by-gpg.gpg");
        gpg("--cipher-algo " + cipher + " -c -o by-gpg.gpg file");
        // read() offers the right passphrase, so asking for another would mislead the user.
        EXPECT_EQ(read("by-gpg.gpg"), VX_E_CRYPTO_NO_ALGORITHM) << cipher;
    }
}

TEST_F(Message, ATreeTravelsAsATarThatGpgAndTarOpen)
{
    folder.write("tree/sub/second", "2");
    folder.write("tree/first", "1");
    write("tree.pgp", VX_ENCRYPT_METHOD_AES256, true, [&](VXDelayArchive* archive) {
        itemOptions->setOptionFlags(VX_ITEM_OPTION_STORE_FOLDERS);
        add(archive, "tree/*");
    });
    gpg("-d tree.pgp | (mkdir out && tar -xf - -C out)");
    // One comparison covers both files: "1" from the first and "2" from the second.
    EXPECT_EQ(folder.read("out/first") + folder.read("out/sub/second"), "12");

    // Read back, the tar inside is the archive; also in one that gpg made, as a file and from a pipe.
    folder.run("tar -cf - -C tree . | GNUPGHOME=$PWD/gpg-home gpg --batch --quiet --pinentry-mode loopback "
               "--passphrase '" +
                   kPassphrase + "' -c -o by-gpg.tar.gpg",
               "gpg.log");
    // gpg's tar was made from "." and so holds names like "./first", yet both messages must give
    // the same plain names. Folders are not listed.
    const FileContents tree = {{"first", "1"}, {"sub/second", "2"}};
    for (const std::string name : {"tree.pgp", "by-gpg.tar.gpg"}) {
        newContext();
        listener->passwords = {kPassphrase};
        const auto archive = openFile(name);
        // Asked for or detected as a message, the archive calls itself a tar once the inner one
        // has been found.
        EXPECT_EQ(archive->getArchiveType(), VX_ARCHIVE_TYPE_OPENPGP_TAR) << name;
        EXPECT_EQ(extractAll(archive), tree) << name;
        // Offered anew, because the piped extraction opens the message a second time.
        listener->passwords = {kPassphrase};
        // Files from the first message must not stand in for those of the second.
        folder.run("rm -rf piped");
        extractPiped(name, VX_ARCHIVE_TYPE_OPENPGP, "piped");
        EXPECT_EQ(folder.read("piped/first") + folder.read("piped/sub/second"), "12") << name;
    }

    // A file that is gone by the time the message is written fails the whole message, not just its entry.
    EXPECT_NE(statusOf([&] {
                  write("failed.pgp", VX_ENCRYPT_METHOD_AES256, false, [&](VXDelayArchive* archive) {
                      add(archive, "tree/*");
                      // The file is there when it is added and gone when save() wants its data.
                      folder.run("rm tree/first");
                  });
              }),
              VX_S_OK);
    // No half-written message may be left behind either.
    EXPECT_FALSE(folder.exists("failed.pgp"));
}

} // namespace
