#include "SecurityFixture.h"

#include <Arcavel/VXDelayArchive.h>

namespace {

constexpr VXUINT32 kDefaultWrapping = VX_ENCRYPT_FLAG_SMARTCARD | VX_ENCRYPT_FLAG_WIN2000;

class Encryption : public SecurityFixture {
protected:
    std::string writeWith(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags, const char* password,
                          const VXCertificateList& recipients = {})
    {
        become({});
        if (password)
            listener->passwords = {password};
        if (!recipients.empty())
            listener->recipients = storeOf(recipients);
        itemOptions->setEncryptMethod(method, keyLength, flags);
        return write();
    }

    void encryptDirectory(VX_COMPRESS_METHOD compression)
    {
        auto* options = vx_qi<VXArchiveOptionsCD>(archiveOptions);
        options->setEncryptMethod(VX_ENCRYPT_METHOD_AES256, 256, VX_ENCRYPT_FLAG_KEY_KINDS);
        options->setCompressMethodID(compression, 0, 0);
    }

    /// The first failure in opening and testing the archive with these keys.
    VXUINT32 test(const std::string& archive, std::deque<std::string> passwords, const VXCertificateList& owners = {})
    {
        become(owners);
        listener->passwords = std::move(passwords);
        return statusOf([&] {
            if (!isIntact(openBytes(archive)))
                vxRaise(failures.empty() ? VX_E_FAIL : failures.front());
        });
    }
};

} // namespace

TEST_F(Encryption, OtherToolsOpenWhatAPassphraseProtects)
{
    const struct {
        VX_ENCRYPT_METHOD method;
        VXUINT32 keyLength;
        const char* extract;
    } cases[] = {{VX_ENCRYPT_METHOD_TRADITIONAL, 96, "unzip -q -P pw a.zip -d out"},
                 {VX_ENCRYPT_METHOD_AE1, 128, "7z x -ppw -oout a.zip"},
                 {VX_ENCRYPT_METHOD_AE2, 192, "7z x -ppw -oout a.zip"},
                 {VX_ENCRYPT_METHOD_AE2, 256, "mkdir out && bsdtar --passphrase pw -xf a.zip -C out"},
                 {VX_ENCRYPT_METHOD_AES128, 128, "7z x -ppw -oout a.zip"},
                 {VX_ENCRYPT_METHOD_AES192, 192, "7z x -ppw -oout a.zip"},
                 {VX_ENCRYPT_METHOD_AES256, 256, "7z x -ppw -oout a.zip"}};
    for (const VXUINT32 threads : {1, 4}) {
        vx_qi<VXArchiveOptions3>(archiveOptions)->setThreadLimit(threads);
        for (const auto& [method, keyLength, extract] : cases) {
            SCOPED_TRACE(testing::Message() << method << " on " << threads);
            const std::string archive = writeWith(method, keyLength, kDefaultWrapping | VX_ENCRYPT_FLAG_PASSWORD, "pw");
            EXPECT_EQ(archive.find(files["secret-noise"].substr(100, 16)), std::string::npos);
            folder.run(std::string("rm -rf out; ") + extract + " && diff -r in out");
            EXPECT_EQ(test(archive, {"pw"}), VX_S_OK);
        }
    }
}

TEST_F(Encryption, EveryCipherOpensWithItsKeysAndNoOthers)
{
    const VXCertificatePtr alice = issue("alice");
    const std::pair<VX_ENCRYPT_METHOD, VXUINT32> ciphers[] = {
        {VX_ENCRYPT_METHOD_DES, 56},   {VX_ENCRYPT_METHOD_3DES_112, 112}, {VX_ENCRYPT_METHOD_3DES, 168},
        {VX_ENCRYPT_METHOD_RC2, 64},   {VX_ENCRYPT_METHOD_RC4, 128},      {VX_ENCRYPT_METHOD_CAST5, 128},
        {VX_ENCRYPT_METHOD_IDEA, 128}, {VX_ENCRYPT_METHOD_AES128, 128},   {VX_ENCRYPT_METHOD_AE2, 192}};
    for (const auto& [method, keyLength] : ciphers) {
        SCOPED_TRACE(method);
        const std::string locked = writeWith(method, keyLength, VX_ENCRYPT_FLAG_PASSWORD, "pw");
        EXPECT_EQ(test(locked, {aPasswordEveryCheckRefuses(locked)}), VX_S_NEED_PASSWORD);
        const std::string archive = writeWith(method, keyLength, VX_ENCRYPT_FLAG_KEY_KINDS, "pw", {alice});
        EXPECT_EQ(test(archive, {aPasswordEveryCheckRefuses(archive), "pw"}), VX_S_OK);
        EXPECT_EQ(test(archive, {}, {alice}), VX_S_OK);
        EXPECT_EQ(test(archive, {}), VX_S_SKIP_ENCRYPTED);
    }
}

TEST_F(Encryption, OnlyARecipientsKeyOpensAnArchive)
{
    const VXCertificatePtr alice = issue("alice");
    const VXCertificatePtr bob = issue("bob");
    const VXCertificatePtr mallory = issue("mallory");
    for (const VXUINT32 wrapping : {0U, kDefaultWrapping}) {
        const std::string archive =
            writeWith(VX_ENCRYPT_METHOD_AES256, 256, wrapping | VX_ENCRYPT_FLAG_CERTIFICATE, nullptr, {alice, bob});
        EXPECT_EQ(listener->retries.size(), 1U);
        EXPECT_EQ(test(archive, {}, {mallory, bob}), VX_S_OK);
        EXPECT_EQ(test(archive, {"pw"}, {mallory}), VX_S_NEED_RECIPIENTS);

        VXBuffer hashes;
        const auto reader = openBytes(archive);
        const auto* entry = vx_qi<VXZipArchiveItem>(reader->findItem(L"secret-text", VX_ITEM_FLAG_NON_FOLDER));
        EXPECT_EQ(entry->getRecipientHashData(nullptr, nullptr, hashes), 2U);
        EXPECT_EQ(toHex(hashes),
                  toHex(alice->blob(VX_CERT_PUBLIC_KEY_HASH)) + toHex(bob->blob(VX_CERT_PUBLIC_KEY_HASH)));
    }
    EXPECT_EQ(
        test(writeWith(VX_ENCRYPT_METHOD_AES256, 256, VX_ENCRYPT_FLAG_KEY_KINDS, "pw", {alice}), {"wrong"}, {mallory}),
        VX_S_NEED_RECIPIENTS_OR_PASSWORD);
}

TEST_F(Encryption, ARecipientWhoseKeyCannotEncryptIsReported)
{
    const VXCertificatePtr alice = issue("alice");
    const VXCertificatePtr curve = issue("curve", {.key = kCurve});
    const std::string archive =
        writeWith(VX_ENCRYPT_METHOD_AES256, 256, VX_ENCRYPT_FLAG_CERTIFICATE, nullptr, {curve, alice});
    EXPECT_EQ(listener->results(VX_PROGRESS_ENCRYPT_SETUP), std::vector{VX_E_FAIL});
    EXPECT_EQ(test(archive, {}, {alice}), VX_S_OK);
}

TEST_F(Encryption, AnEncryptedDirectoryHidesNamesAndSurvivesAnUpdate)
{
    const VXCertificatePtr alice = issue("alice");
    for (const auto compression : {VX_COMPRESS_METHOD_STORE, VX_COMPRESS_METHOD_DEFLATE, VX_COMPRESS_METHOD_BZIP2,
                                   VX_COMPRESS_METHOD_BXL_IMPLODE}) {
        SCOPED_TRACE(compression);
        encryptDirectory(compression);
        const std::string archive = writeWith(VX_ENCRYPT_METHOD_AES256, 256, VX_ENCRYPT_FLAG_KEY_KINDS, "pw", {alice});
        EXPECT_EQ(archive.find("secret"), std::string::npos);
        EXPECT_EQ(test(archive, {"pw"}), VX_S_OK);
        EXPECT_EQ(test(archive, {"wrong"}), VX_S_NEED_RECIPIENTS_OR_PASSWORD);
        EXPECT_RAISES(VX_E_ZIP_STREAMING_FNE, extractAll(openPiped(archive)));
    }

    // A recipient, who does not know the passphrase, adds a file that the passphrase opens too.
    become({alice});
    files["secret-new"] = "new";
    folder.write("new", "new");
    const auto plainOptions = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    const auto archive = vxOpenDelayFile(session, context, folder.widePath("a.zip"), VX_ARCHIVE_TYPE_ZIP, plainOptions);
    archive->addFile(context, folder.widePath("new"), nullptr, L"secret-new", nullptr, nullptr, 0);
    archive->save(context, nullptr, nullptr, plainOptions, nullptr, VX_ITEM_SORT_NONE);
    EXPECT_EQ(folder.read("a.zip").find("secret"), std::string::npos);
    EXPECT_EQ(test(folder.read("a.zip"), {"pw"}), VX_S_OK);
    EXPECT_TRUE(vxFindCertificate(vx_qi<VXZipExtractArchive>(open("a.zip"))->getRecipientList(), alice));
}

TEST_F(Encryption, NoChangedByteGivesOtherDataWithoutAFailure)
{
    files = {{"a", randomText(100)}};
    for (const auto method : {VX_ENCRYPT_METHOD_TRADITIONAL, VX_ENCRYPT_METHOD_AE2, VX_ENCRYPT_METHOD_AES256}) {
        if (method == VX_ENCRYPT_METHOD_AES256)
            encryptDirectory(VX_COMPRESS_METHOD_STORE);
        const std::string archive = writeWith(method, 256, VX_ENCRYPT_FLAG_PASSWORD, "pw");
        // A readable directory is not protected.
        for (std::size_t at = 0; at < std::min(archive.size(), archive.find("PK\1\2")); ++at) {
            std::string changed = archive;
            changed[at] ^= 4;
            EXPECT_NE(test(changed, {"pw"}), VX_E_FAIL) << method << " at " << at;
        }
    }
}

TEST_F(Encryption, NewEntriesTakeTheKeyProviderOfTheOldOnes)
{
    files = {{"a", "old"}};
    writeWith(VX_ENCRYPT_METHOD_AES256, 256, VX_ENCRYPT_FLAG_PASSWORD, "pw");
    const std::string record = fromHex("0300") + "kmsKEY-17";
    const auto resave = [&](const auto& change) {
        const auto archive = vxOpenDelayFile(session, context, folder.widePath("a.zip"), VX_ARCHIVE_TYPE_ZIP, nullptr);
        change(*archive);
        archive->save(context, nullptr, nullptr, archiveOptions, nullptr, VX_ITEM_SORT_NONE);
    };
    resave([&](VXDelayArchive& archive) {
        vx_qi<VXZipArchiveItem>(archive.findItem(L"a", VX_ITEM_FLAG_NON_FOLDER))
            ->addExtraField(0x0022, bytesOf(record));
    });
    newContext();
    listener->passwords = {"pw"};
    resave([&](VXDelayArchive& archive) {
        archive.addFile(context, folder.widePath("in/a"), nullptr, L"b", nullptr, nullptr, 0);
    });

    const auto archive = open("a.zip");
    VXArchiveItem* added = archive->findItem(L"b", VX_ITEM_FLAG_NON_FOLDER);
    const auto* entry = vx_qi<VXZipArchiveItem>(added);
    EXPECT_EQ(added->getEncryptMethod(nullptr, nullptr), VX_ENCRYPT_METHOD_AES256);
    EXPECT_NE(stringOf(vxBytes(entry->getExtraData(), entry->getExtraSize())).find(record), std::string::npos);
}
