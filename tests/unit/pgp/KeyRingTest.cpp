// OpenPGP keys read from the rings that gpg makes, and their session keys in both directions.

#include "crypto/BaseCert.h"
#include "crypto/OpenPGPNumbers.h"
#include "pgp/PGPCipher.h"
#include "pgp/PGPPacket.h"
#include "pgp/PGPSignature.h"
#include "support/ArchiveTesting.h"
#include "support/StringStream.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXKeyPair.h>
#include <Arcavel/VXOpenPGPKey.h>
#include <Arcavel/VXSecurityInformation.h>
#include <Arcavel/VXSession.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace {

constexpr const char* kPassphrase = "ring secret";

class KeyRing : public testing::Test {
public:
    void SetUp() override
    {
        makeKeys();
        ASSERT_EQ(gpgKeys.size(), 5U) << home->read("gpg.log");
    }

    /// The keys are made once for all the tests of a run.
    static void makeKeys()
    {
        if (!home) {
            home = std::make_unique<TempFolder>();
            home->makeGpgHome();
            gpg("--quick-gen-key 'Alice Able <alice@example.org>' rsa2048 sign 0");
            gpg("--quick-add-key $(" + fingerprintOf("alice") + ") rsa2048 encr 0");
            gpg("--quick-gen-key 'Bob Baker <bob@example.org>' dsa2048 sign 0");
            gpg("--quick-add-key $(" + fingerprintOf("bob") + ") elg2048 encr 0");
            // A key of a kind that the engine has not; loading a ring passes over it.
            gpg("--quick-gen-key 'Carol Curve <carol@example.org>' ed25519 sign 0");
            gpg("--export -o public.gpg");
            gpg("--export -a -o public.asc");
            gpg("--export-secret-keys -o secret.gpg");
            for (const std::string& line : lines(gpg("--list-keys --with-colons"))) {
                const std::vector<std::string> fields = split(line);
                if (fields[0] == "pub" || fields[0] == "sub")
                    gpgKeys[fields[4]] = fields[0] + " " + fields[3] + " " + abilities(fields[11]);
            }
        }
    }

    static std::string gpg(const std::string& arguments)
    {
        return home->run(std::string("GNUPGHOME=$PWD/gpg-home gpg --batch --quiet --pinentry-mode loopback ") +
                             "--passphrase '" + kPassphrase + "' " + arguments,
                         "gpg.log");
    }
    static std::string fingerprintOf(const std::string& user)
    {
        return "GNUPGHOME=$PWD/gpg-home gpg --list-keys --with-colons " + user + " | awk -F: '/^fpr/{print $10; exit}'";
    }
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
    /// The signing and encrypting abilities of the key itself.
    static std::string abilities(const std::string& field)
    {
        std::string own;
        for (const char ability : field) {
            if (ability == 's' || ability == 'e')
                own += ability;
        }
        return own;
    }
    static std::vector<std::string> split(const std::string& line)
    {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ':');)
            fields.push_back(field);
        fields.resize(12);
        return fields;
    }

    VXCertificateList read(const std::string& name)
    {
        const std::string data = home->read(name);
        return vxReadOpenPGPKeys(session, vxBytes(data.data(), data.size()), nullptr);
    }

    /// What gpg would list of each key: kind, algorithm number and abilities, by key id.
    static std::map<std::string, std::string> describe(const VXCertificateList& keys)
    {
        std::map<std::string, std::string> described;
        for (const VXCertificatePtr& key : keys) {
            const bool primary = key->blob(VX_CERT_KEY_ID) == key->blob(VX_CERT_PRIMARY_KEY_ID);
            const std::string usage = std::string(key->isSigningKey() ? "s" : "") + (key->isEncryptionKey() ? "e" : "");
            described[vxNarrow(key->text(VX_CERT_KEY_ID).c_str())] =
                std::string(primary ? "pub " : "sub ") + std::to_string(key->getKeyPair().getPublicAlgorithmPGP()) +
                " " + usage;
        }
        return described;
    }

    static inline std::unique_ptr<TempFolder> home;
    static inline std::map<std::string, std::string> gpgKeys;
    const VXPtr<VXSession> session = vxCreateSession();
};

TEST_F(KeyRing, ReadsEveryKeyOfBinaryAndArmouredRingsButCurves)
{
    std::map<std::string, std::string> expected = gpgKeys;
    std::erase_if(expected, [](const auto& entry) { return entry.second.starts_with("pub 22 "); });
    for (const std::string name : {"public.gpg", "public.asc", "secret.gpg"}) {
        SCOPED_TRACE(name);
        const VXCertificateList keys = read(name);
        EXPECT_EQ(describe(keys), expected);
        for (const VXCertificatePtr& key : keys) {
            EXPECT_EQ(key->getType(), VXUINT32{VX_CERT_TYPE_OPENPGP});
            EXPECT_EQ(key->hasPrivateKey(), name == "secret.gpg");
            EXPECT_EQ(key->check(), 0U);
            EXPECT_TRUE(key->hasName((L"0x" + key->text(VX_CERT_KEY_ID)).c_str()));
            EXPECT_FALSE(key->blob(VX_CERT_ISSUER).isEmpty());
            EXPECT_FALSE(key->blob(VX_CERT_SERIAL).isEmpty());
            // What a key gives out is its public form, which reads back as the same key.
            const VXCertificateList again = vxReadOpenPGPKeys(session, key->getEncoded(), nullptr);
            EXPECT_TRUE(std::ranges::any_of(again, [&](const auto& other) { return other->isEqual(key); }));
        }
        EXPECT_TRUE(std::ranges::any_of(keys, [](const auto& key) { return key->hasName(L"bob@example.org"); }));
    }
}

TEST_F(KeyRing, ASubkeyWithoutAVerifiedBindingDoesNotCount)
{
    gpg("--export -o alice.gpg alice");
    const std::string whole = home->read("alice.gpg");
    ASSERT_EQ(read("alice.gpg").size(), 2U);
    // The last bytes of the export are the binding signature's number.
    std::string forged = whole;
    forged[forged.size() - 5] ^= 0x10;
    home->write("forged.gpg", forged);
    const VXCertificateList keys = read("forged.gpg");
    ASSERT_EQ(keys.size(), 1U);
    EXPECT_TRUE(keys.front()->isSigningKey());
    EXPECT_FALSE(keys.front()->isEncryptionKey());

    // A damaged subpacket outside the signed part of the self-signature, where anyone may write, loses no key.
    const std::string userId = "Alice Able <alice@example.org>";
    const size_t signature = whole.find(userId) + userId.size();
    ASSERT_EQ(whole[signature], '\x89');
    const size_t body = signature + 3;
    const size_t hashedSize =
        static_cast<unsigned char>(whole[body + 4]) << 8 | static_cast<unsigned char>(whole[body + 5]);
    std::string damaged = whole;
    damaged[body + 8 + hashedSize] = 0;
    home->write("damaged.gpg", damaged);
    EXPECT_EQ(read("damaged.gpg").size(), 2U);

    // Damage further on does not lose what came before it.
    home->write("cut.gpg", whole.substr(0, whole.size() / 2) + std::string(3, '\xFF'));
    EXPECT_GE(read("cut.gpg").size(), 1U);
}

TEST_F(KeyRing, OpensTheSessionKeysThatGpgEncryptsToOurSecretKeys)
{
    home->write("plain", "a message for one recipient\n");
    const VXCertificateList keys = read("secret.gpg");
    for (const VXCertificatePtr& key : keys)
        EXPECT_RAISES(VX_E_CRYPTO_IMPORT_KEY, key->getKeyPair().getPrivateKey(session, L"wrong"));
    for (const std::string user : {"alice@example.org", "bob@example.org"}) {
        SCOPED_TRACE(user);
        gpg("--yes --trust-model always -e -r " + user + " -o to-key.gpg plain");
        const std::string shown = gpg("--status-fd 1 --show-session-key -d -o /dev/null to-key.gpg");
        const size_t start = shown.find("SESSION_KEY ");
        ASSERT_NE(start, std::string::npos) << shown;
        const std::string expected = shown.substr(start + 12, shown.find('\n', start) - start - 12);
        const std::string message = home->read("to-key.gpg");
        // The first packet is the session key's, in the old format with two length bytes.
        ASSERT_EQ(static_cast<unsigned char>(message[0]), 0x85U);
        const size_t length = static_cast<unsigned char>(message[1]) << 8 | static_cast<unsigned char>(message[2]);
        const VXBytes body = vxBytes(message.data() + 3, length);

        int opened = 0;
        for (const VXCertificatePtr& key : keys) {
            if (!key->isEncryptionKey())
                continue;
            const VXCryptoKeyPtr sessionKey =
                key->getKeyPair().importKey(session, body, VXKeyPair::IMPORT_EXPORT_PGP, L"ring secret");
            if (!sessionKey)
                continue;
            ++opened;
            EXPECT_EQ(std::to_string(vxCALG2PGPCrypt(sessionKey->getAlgorithm()->id())) + ":" +
                          vxNarrow(vxHexText(sessionKey->getKeyData()).c_str()),
                      expected);
        }
        EXPECT_EQ(opened, 1);
    }
}

TEST_F(KeyRing, GpgOpensWhatWeEncryptToKeysOfItsPublicRing)
{
    const std::string content = "a message that gpg is to open\n";
    for (const VXCertificatePtr& key : read("public.gpg")) {
        if (!key->isEncryptionKey())
            continue;
        SCOPED_TRACE(vxNarrow(key->text().c_str()));
        constexpr VXBYTE kAes256 = 9;
        const VXSimpleSecureBuffer keyData = vxRandomPGPBytes(session, vxPGPKeySize(kAes256));
        const VXCryptoKeyPtr sessionKey =
            vxGetCryptoProvider(session).createKey(vxPGPCrypt2CALG(kAes256), keyData, 0, VX_ENCRYPT_MODE_CFB);
        VXBuffer packet;
        key->getKeyPair().exportKey(session, sessionKey, packet, VXKeyPair::IMPORT_EXPORT_PGP);

        const auto out = vxMake<StringStream>(std::string(packet.chars(), packet.size()));
        out->seek(0, VX_SEEK_DIR_END, 0);
        {
            const auto sealed = vxMake<PGPBodyWriter>(out, PGP_TAG_PROTECTED);
            const auto plain = vxMake<PGPEncryptStream>(session, sealed, kAes256, keyData.bytes());
            std::string literal = std::string("b\4data") + std::string(4, '\0') + content;
            vxWritePGPPacket(*plain, PGP_TAG_LITERAL, vxBytes(literal.data(), literal.size()));
            plain->close();
            sealed->close();
        }
        home->write("ours.gpg", out->data);
        EXPECT_EQ(gpg("-d ours.gpg"), content);
    }
}

/// Messages to and from recipient keys, through the engine's writer and reader.
class Recipients : public ArchiveFixture {
protected:
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        KeyRing::makeKeys();
        ring = KeyRing::home.get();
        ASSERT_EQ(KeyRing::gpgKeys.size(), 5U) << ring->read("gpg.log");
        content = randomText(50'000);
        ring->write("file", content);
    }

    void useRing(const std::string& name) { session->setPath(ring->widePath(name), VX_SESSION_PATH_PGP_SECRET_RING); }

    /// Reads a message of the key folder; the status of the reading or of its first failed item.
    VXUINT32 read(const std::string& name, std::deque<std::string> passwords)
    {
        newContext();
        listener->passwords = std::move(passwords);
        // The key passphrase comes from the same listener as the message's.
        session->setKeyPasswordListener(listener);
        extracted.clear();
        folder.write(name, ring->read(name));
        const VXUINT32 status = statusOf([&] { extracted = extractAll(openFile(name, storedPGPName())); });
        return status != VX_S_OK || failures.empty() ? status : failures.front();
    }

    TempFolder* ring = nullptr;
    std::string content;
    FileContents extracted;
};

TEST_F(Recipients, WeOpenWhatGpgEncryptsToOurSecretRsaAndElgamalKeys)
{
    useRing("secret.gpg");
    for (const std::string user : {"alice@example.org", "bob@example.org"}) {
        SCOPED_TRACE(user);
        KeyRing::gpg("--yes --trust-model always -e -r " + user + " -o to-key.gpg file");
        // An opened secret key stays open for the session, so the wrong passphrase comes first.
        EXPECT_EQ(read("to-key.gpg", {"not the key's passphrase"}), VX_S_NEED_RECIPIENTS);
        EXPECT_EQ(read("to-key.gpg", {kPassphrase}), VX_S_OK);
        EXPECT_EQ(extracted, (FileContents{{"file", content}}));
    }
}

TEST_F(Recipients, WithoutAFittingSecretKeyAMessageStaysShut)
{
    KeyRing::gpg("--yes --trust-model always -e -r alice@example.org -o to-key.gpg file");
    useRing("public.gpg");
    EXPECT_EQ(read("to-key.gpg", {kPassphrase}), VX_S_NEED_RECIPIENTS);
    EXPECT_TRUE(extracted.empty());
}

TEST_F(Recipients, GpgOpensWhatWeEncryptToItsPublicKeys)
{
    const std::string ringData = ring->read("public.gpg");
    listener->recipients = vxCreateCertificate(session, vxBytes(ringData.data(), ringData.size()));
    ASSERT_TRUE(listener->recipients);
    for (const VXUINT32 keyKinds : {VX_ENCRYPT_FLAG_CERTIFICATE, VX_ENCRYPT_FLAG_KEY_KINDS}) {
        SCOPED_TRACE(keyKinds);
        vx_qi<VXArchiveOptionsCD>(archiveOptions.get())->setEncryptMethod(VX_ENCRYPT_METHOD_AES128, 0, keyKinds);
        listener->passwords = {"message passphrase"};
        folder.run("rm -f ours.pgp");
        folder.write("file", content);
        const VXDelayArchivePtr archive = newArchive(VX_ARCHIVE_TYPE_OPENPGP);
        archive->addFile(context, folder.widePath("file"), nullptr, nullptr, nullptr, nullptr, 0);
        save(archive, "ours.pgp");
        ring->write("ours.pgp", folder.read("ours.pgp"));

        // One session-key packet for each encryption key: Alice's RSA subkey and Bob's Elgamal one.
        const std::string packets = KeyRing::gpg("--list-packets ours.pgp");
        EXPECT_NE(packets.find(":pubkey enc packet: version 3, algo 1,"), std::string::npos) << packets;
        EXPECT_NE(packets.find(":pubkey enc packet: version 3, algo 16,"), std::string::npos) << packets;
        EXPECT_EQ(packets.find(":symkey enc packet:") != std::string::npos, keyKinds == VX_ENCRYPT_FLAG_KEY_KINDS);
        EXPECT_EQ(KeyRing::gpg("-d ours.pgp"), content);
        // The same passphrase is given for the key, which fails, and then for the message itself.
        if (keyKinds == VX_ENCRYPT_FLAG_KEY_KINDS) {
            EXPECT_EQ(read("ours.pgp", {"message passphrase", "message passphrase"}), VX_S_OK);
            EXPECT_EQ(extracted, (FileContents{{"file", content}}));
        }
    }
}

/// Hears what the reader says of the signatures of a message, and may refuse the message at the end.
class SignatureWatch final : public VXSmartObject<VXProgressListener2> {
public:
    struct Signer {
        std::string keyId; ///< Of the key that verified; empty when none did.
        VXUINT32 state;
        bool operator==(const Signer&) const = default;
    };

    VXUINT32 onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR, VXUINT64) override
    {
        if (kind == VX_PROGRESS_PGP_LITERAL_DATA) {
            verdicts.push_back(signers);
            return refuse ? VX_E_FAIL : VX_S_OK;
        }
        return VX_S_OK;
    }
    VXUINT32 onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR, VXUINT64 done,
                        VXUINT64) override
    {
        if (kind == VX_PROGRESS_PGP_SIGNATURE || kind == VX_PROGRESS_PGP_ONE_PASS_SIGNATURE)
            claimed.push_back(done);
        return VX_S_OK;
    }
    VXUINT32 onProgressEnd(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT32) override
    {
        return VX_S_OK;
    }
    void setObject(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXUINT32, VXObject* object) override
    {
        const auto* information = vx_qi<VXAuthenticationInformation>(object);
        if (!information || kind != VX_PROGRESS_OBJECT_READ)
            return;
        for (VXUINT32 index = 0; index < information->getSignatureCount(); ++index) {
            VXUINT32 state = 0;
            const VXCertificatePtr key = information->getSignature(index, nullptr, &state);
            signers.push_back({key ? vxNarrow(key->text(VX_CERT_KEY_ID).c_str()) : "", state});
        }
    }

    bool refuse = false;
    /// The key ids that the packets claim.
    std::vector<VXUINT64> claimed;
    std::vector<Signer> signers;
    /// The signers known at each last word on a message.
    std::vector<std::vector<Signer>> verdicts;
};

/// Signed messages, written by the engine and read by gpg, and the other way round.
class Signatures : public Recipients {
protected:
    void SetUp() override
    {
        Recipients::SetUp();
        session->setPath(ring->widePath("public.gpg"), VX_SESSION_PATH_PGP_PUBLIC_RING);
        useRing("secret.gpg");
        const std::string secret = ring->read("secret.gpg");
        for (const VXCertificatePtr& key : vxReadOpenPGPKeys(session, vxBytes(secret.data(), secret.size()), nullptr)) {
            if (key->isSigningKey())
                signers[key->hasName(L"alice@example.org") ? "alice" : "bob"] = key;
        }
        ASSERT_EQ(signers.size(), 2U);
    }

    /// The key id as gpg shows it.
    std::string keyIdOf(const std::string& user) { return vxNarrow(signers.at(user)->text(VX_CERT_KEY_ID).c_str()); }
    VXUINT64 keyNumberOf(const std::string& user) { return std::stoull(keyIdOf(user), nullptr, 16); }
    static std::string withCRLF(std::string text)
    {
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
            text.insert(at, "\r");
        return text;
    }

    /// Reads a message of the key folder, and watches its signatures.
    VXUINT32 readSigned(const std::string& name, std::deque<std::string> passwords = {})
    {
        watch = vxMake<SignatureWatch>();
        watch->refuse = refuse;
        const VXUINT32 status = [&] {
            newContext();
            context->addProgressListener(watch);
            listener->passwords = std::move(passwords);
            session->setKeyPasswordListener(listener);
            extracted.clear();
            folder.write(name, ring->read(name));
            const VXUINT32 read = statusOf([&] { extracted = extractAll(openFile(name, storedPGPName())); });
            return read != VX_S_OK || failures.empty() ? read : failures.front();
        }();
        return status;
    }

    /// Writes "file" into `name` of the key folder, signed by `user`, with the options as they are.
    void writeSigned(const std::string& name, const std::string& user, bool text = false)
    {
        archiveOptions->clearSignatureList();
        archiveOptions->addSignature(signers.at(user), VX_HASH_ALG_SHA1, nullptr, 0);
        itemOptions->setContentType(text ? VX_CONTENT_TEXT : VX_CONTENT_BINARY);
        listener->passwords = {kPassphrase, kPassphrase};
        session->setKeyPasswordListener(listener);
        folder.run("rm -f " + name);
        folder.write("file", content);
        const VXDelayArchivePtr archive = newArchive(VX_ARCHIVE_TYPE_OPENPGP);
        archive->addFile(context, folder.widePath("file"), nullptr, nullptr, itemOptions, nullptr, 0);
        save(archive, name);
        ring->write(name, folder.read(name));
    }

    /// What gpg says of the signatures of a message: "GOODSIG" and the key id for each good one.
    std::string gpgVerdict(const std::string& name)
    {
        std::string verdict;
        for (const std::string& line : KeyRing::lines(KeyRing::gpg("--yes --status-fd 1 -o verified -d " + name))) {
            if (line.starts_with("[GNUPG:] GOODSIG ") || line.starts_with("[GNUPG:] BADSIG "))
                verdict += line.substr(9, line.find(' ', 26) - 9) + ";";
        }
        return verdict;
    }

    std::map<std::string, VXCertificatePtr> signers;
    VXPtr<SignatureWatch> watch;
    bool refuse = false;
};

TEST_F(Signatures, GpgVerifiesWhatWeSignWithRsaAndDsaKeysAloneOrEncrypted)
{
    auto* encryption = vx_qi<VXArchiveOptionsCD>(archiveOptions.get());
    for (const std::string user : {"alice", "bob"}) {
        for (const bool encrypted : {false, true}) {
            for (const bool armour : {false, true}) {
                for (const bool text : {false, true}) {
                    SCOPED_TRACE(user + (encrypted ? " encrypted" : "") + (armour ? " armoured" : "") +
                                 (text ? " text" : ""));
                    encryption->setEncryptMethod(encrypted ? VX_ENCRYPT_METHOD_AES256 : VX_ENCRYPT_METHOD_NONE, 0,
                                                 encrypted ? VX_ENCRYPT_FLAG_PASSWORD : 0);
                    archiveOptions->setFlags(armour ? VX_ARCHIVE_OPTION_ARMOR : 0);
                    writeSigned("ours.pgp", user, text);
                    EXPECT_EQ(gpgVerdict("ours.pgp"), "GOODSIG " + keyIdOf(user) + ";");
                    const std::string packets = KeyRing::gpg("--list-packets ours.pgp");
                    EXPECT_NE(packets.find(std::string("sigclass 0x0") + (text ? "1" : "0")), std::string::npos);
                    EXPECT_EQ(packets.find(":onepass_sig packet: keyid " + keyIdOf(user)) != std::string::npos, true)
                        << packets;
                    // A text is stored with CR LF, as it is signed, and gpg gives it with the line ends of the system.
                    EXPECT_EQ(ring->read("verified"), content);

                    // And the engine reads back what it signed.
                    EXPECT_EQ(readSigned("ours.pgp", {kPassphrase}), VX_S_OK);
                    EXPECT_EQ(watch->verdicts,
                              (std::vector<std::vector<SignatureWatch::Signer>>{{{keyIdOf(user), VX_S_OK}}}));
                }
            }
        }
    }
}

TEST_F(Signatures, WeVerifyWhatGpgSignsInEveryForm)
{
    // A message signed the old way is a detached signature in front of the literal data.
    const std::string forms[] = {"-s", "-s -z 0", "-s -a", "--textmode -s", "-s -c", "--textmode -s -a -c", "old"};
    for (const std::string user : {"alice", "bob"}) {
        for (const std::string& options : forms) {
            SCOPED_TRACE(user + " " + options);
            const std::string by = "--yes -u " + user + "@example.org ";
            if (options == "old") {
                KeyRing::gpg(by + "--detach-sign -o detached.sig file");
                KeyRing::gpg("--yes -z 0 --store -o stored.gpg file");
                ring->write("by-gpg.gpg", ring->read("detached.sig") + ring->read("stored.gpg"));
            } else {
                KeyRing::gpg(by + options + " -o by-gpg.gpg file");
            }
            EXPECT_EQ(readSigned("by-gpg.gpg", {kPassphrase}), VX_S_OK);
            // The data come as they are stored, which for a text is with CR LF.
            EXPECT_EQ(extracted,
                      (FileContents{{"file", options.starts_with("--textmode") ? withCRLF(content) : content}}));
            // The last word on the message comes once, after the signature has verified.
            EXPECT_EQ(watch->verdicts, (std::vector<std::vector<SignatureWatch::Signer>>{{{keyIdOf(user), VX_S_OK}}}));
            EXPECT_EQ(watch->claimed, std::vector<VXUINT64>{keyNumberOf(user)});
        }
    }
}

/// A message that Alice signs as RFC 4880 allows, with her key id only among the subpackets that are not signed.
std::string signedWithAnUnsignedIssuer(VXSession* session, VXCertificate& alice, const std::string& content)
{
    constexpr VXBYTE kSha1 = 2;
    const VXBytes keyId = alice.getKeyPair().getKeyIdPGP();
    PGPOnePass onePass;
    onePass.hash = kSha1;
    onePass.publicAlgorithm = alice.getKeyPair().getPublicAlgorithmPGP();
    std::ranges::copy(keyId, onePass.keyId.begin());

    PGPSignedDigest digest(vxCreatePGPHash(session, kSha1), false);
    digest.add(vxBytes(content.data(), content.size()));
    const std::string hashedArea("\x05\x02\x5f\x00\x00\x00", 6);
    std::string signature = std::string("\x04\x00", 2) + char(onePass.publicAlgorithm) + char(kSha1) + '\0' +
                            char(hashedArea.size()) + hashedArea;
    const std::string trailer = signature + "\x04\xff" + std::string(3, '\0') + char(signature.size());
    const VXBuffer value = digest.finish(vxBytes(trailer.data(), trailer.size()));
    VXBuffer numbers;
    alice.getKeyPair().signHash(session, &digest.hash(), numbers, VXKeyPair::IMPORT_EXPORT_PGP, L"ring secret");
    signature += std::string("\x00\x0a\x09\x10", 4) + std::string(reinterpret_cast<const char*>(keyId.data()), 8) +
                 std::string(value.chars(), 2) + std::string(numbers.chars(), numbers.size());

    const auto out = vxMake<StringStream>();
    const std::string literal = std::string("b\4file", 6) + std::string(4, '\0') + content;
    vxWritePGPPacket(*out, PGP_TAG_ONE_PASS_SIGNATURE, onePass.encode().bytes());
    vxWritePGPPacket(*out, PGP_TAG_LITERAL, vxBytes(literal.data(), literal.size()));
    vxWritePGPPacket(*out, PGP_TAG_SIGNATURE, vxBytes(signature.data(), signature.size()));
    return out->data;
}

/// `text` with each `from` replaced by `to`, and how many there were.
std::pair<std::string, int> replaced(std::string text, const std::string& from, const std::string& to)
{
    int count = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()), ++count)
        text.replace(at, from.size(), to);
    return {text, count};
}

TEST_F(Signatures, ChangedDataACutOrAForgedSignerNeverPass)
{
    const auto bytesOf = [&](const std::string& user) {
        const VXBytes id = signers.at(user)->getKeyPair().getKeyIdPGP();
        return std::string(reinterpret_cast<const char*>(id.data()), id.size());
    };
    const std::string alice = bytesOf("alice");
    const std::string bob = bytesOf("bob");
    const std::string stranger("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    using Signers = std::vector<SignatureWatch::Signer>;

    // The form that leaves the id unsigned: Alice's message passes, and with Bob's id or a stranger's it does not.
    const std::string minimal = signedWithAnUnsignedIssuer(session, *signers.at("alice"), content);
    ring->write("minimal.gpg", minimal);
    EXPECT_EQ(readSigned("minimal.gpg"), VX_S_OK);
    EXPECT_EQ(watch->verdicts, (std::vector<Signers>{{{keyIdOf("alice"), VX_S_OK}}}));
    const auto [asBob, bobs] = replaced(minimal, alice, bob);
    ASSERT_EQ(bobs, 2);
    ring->write("as-bob.gpg", asBob);
    EXPECT_EQ(readSigned("as-bob.gpg"), VX_E_ARCHIVE_CHECKSUM);
    // A file is read once through when it is opened, and fails then.
    EXPECT_TRUE(watch->signers.empty());
    // An unknown signer is no signer, and the listeners are told that the signature does not hold.
    ring->write("as-stranger.gpg", replaced(minimal, alice, stranger).first);
    EXPECT_EQ(readSigned("as-stranger.gpg"), VX_S_OK);
    EXPECT_EQ(watch->verdicts, (std::vector<Signers>{{{"", VX_S_SKIP_NOT_FOUND}}}));
    EXPECT_EQ(listener->results(VX_PROGRESS_SIGNATURE_VALIDITY), std::vector<VXUINT32>{VX_S_SKIP_NOT_FOUND});

    // gpg also signs its fingerprint, which the claims in the one-pass packet and after the signature must match.
    KeyRing::gpg("--yes -u alice@example.org -z 0 -s -o by-gpg.gpg file");
    const std::string whole = ring->read("by-gpg.gpg");
    const size_t onePassId = whole.find(alice);
    const size_t unsignedId = whole.rfind(alice);
    ASSERT_LT(onePassId + 100, unsignedId);
    std::vector<std::pair<std::string, std::string>> spoiled;
    for (const size_t at : {onePassId, unsignedId}) {
        std::string forged = whole;
        forged.replace(at, bob.size(), bob);
        spoiled.emplace_back("forged id at " + std::to_string(at), forged);
    }
    std::string changed = whole;
    changed[whole.size() / 2] ^= 0x01;
    spoiled.emplace_back("changed data", changed);
    // A cut just before the signature leaves a whole message that lacks it.
    const size_t signatureStart = whole.rfind(std::string("\x89\x01", 2));
    ASSERT_GT(signatureStart, content.size());
    for (const size_t size : {whole.size() / 2, signatureStart, whole.size() - 1})
        spoiled.emplace_back("cut to " + std::to_string(size), whole.substr(0, size));
    for (const auto& [what, bytes] : spoiled) {
        SCOPED_TRACE(what);
        ring->write("spoiled.gpg", bytes);
        EXPECT_NE(readSigned("spoiled.gpg"), VX_S_OK);
        EXPECT_TRUE(std::ranges::none_of(watch->signers, [](const auto& signer) { return signer.state == VX_S_OK; }));
    }
}

TEST_F(Signatures, TheListenersHaveTheLastWordAlsoOnAnUnsignedMessage)
{
    KeyRing::gpg("--yes -u bob@example.org -s -o signed.gpg file");
    KeyRing::gpg("--yes -z 0 --store -o unsigned.gpg file");
    for (const bool refusing : {false, true}) {
        refuse = refusing;
        EXPECT_EQ(readSigned("unsigned.gpg"), refusing ? VX_E_FAIL : VX_S_OK);
        EXPECT_EQ(watch->verdicts, std::vector<std::vector<SignatureWatch::Signer>>{{}});
        EXPECT_EQ(readSigned("signed.gpg"), refusing ? VX_E_FAIL : VX_S_OK);
        EXPECT_EQ(watch->verdicts.size(), 1U);
        EXPECT_EQ(extracted.empty(), refusing);
    }
}

TEST_F(Signatures, ASignerNamedByItsPublicKeySignsWithItsSecretOneOrNoMessageIsWritten)
{
    const std::string publicRing = ring->read("public.gpg");
    VXCertificatePtr named;
    for (const VXCertificatePtr& key :
         vxReadOpenPGPKeys(session, vxBytes(publicRing.data(), publicRing.size()), nullptr)) {
        if (key->isSigningKey() && key->hasName(L"alice@example.org"))
            named = key;
    }
    ASSERT_TRUE(named && !named->hasPrivateKey());
    folder.write("file", content);
    const auto write = [&] {
        archiveOptions->clearSignatureList();
        archiveOptions->addSignature(named, VX_HASH_ALG_SHA1, nullptr, 0);
        listener->passwords = {kPassphrase};
        session->setKeyPasswordListener(listener);
        folder.run("rm -f named.pgp");
        const VXDelayArchivePtr archive = newArchive(VX_ARCHIVE_TYPE_OPENPGP);
        archive->addFile(context, folder.widePath("file"), nullptr, nullptr, nullptr, nullptr, 0);
        return statusOf([&] { save(archive, "named.pgp"); });
    };
    ASSERT_EQ(write(), VX_S_OK);
    ring->write("named.pgp", folder.read("named.pgp"));
    EXPECT_EQ(gpgVerdict("named.pgp"), "GOODSIG " + keyIdOf("alice") + ";");

    // Without the secret ring there is nothing to sign with, and a message that was to be signed is not written.
    session->setFlags(0, VX_SESSION_OPENPGP);
    EXPECT_EQ(write(), VX_E_CRYPTO_IMPORT_KEY);
    EXPECT_FALSE(folder.exists("named.pgp"));
}

} // namespace
