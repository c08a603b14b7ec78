// What the message reader tells about the protection of messages that gpg made, with and without decrypting them.

#include "engine/ExtractArchive.h"
#include "pgp/PGPMessageState.h"
#include "support/ArchiveTesting.h"
#include "support/StringStream.h"

#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXOpenPGPMessage.h>
#include <Arcavel/VXSecurityInformation.h>

#include <algorithm>
#include <cctype>
#include <regex>

namespace {

// The letter comes in as unsigned char because std::tolower is undefined for the negative values
// that a plain char can hold.
std::string lowerCase(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char letter) { return std::tolower(letter); });
    return text;
}

// The name of a context object that outlives clearContext: the second test finds it there after
// the three PGP states have gone.
constexpr VXCSTR kHeldBackEncryption = L"/EI::";

/// Remembers the objects that it is handed, and the kinds of step that they came at the end of.
class ObjectListener final : public VXProgressListener2 {
public:
    struct Handed {
        VX_PROGRESS kind;
        VXUINT32 objectId;
        VXPtr<VXObject> object;
        /// The kind of the step that had just ended, if any.
        std::optional<VX_PROGRESS> after;
    };

    VXUINT32 onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64) override
    {
        return VX_S_OK;
    }
    VXUINT32 onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64, VXUINT64) override
    {
        return VX_S_OK;
    }
    // Stamps the read objects that still lack a step with the kind that ends now. The first end
    // after a handover wins: an object handed over while the directory loads gets
    // VX_PROGRESS_DIR_LOAD, and the later end of the extraction leaves it alone. Objects of other
    // kinds keep an empty `after`.
    VXUINT32 onProgressEnd(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR, VXUINT32) override
    {
        // The held-back report comes before the end that it belongs to.
        for (Handed& handed : objects) {
            if (!handed.after && handed.kind == VX_PROGRESS_OBJECT_READ)
                handed.after = kind;
        }
        return VX_S_OK;
    }
    // An object arrives while its step is still running, so `after` starts empty and onProgressEnd
    // fills it in.
    void setObject(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXUINT32 objectId, VXObject* object) override
    {
        objects.push_back({kind, objectId, VXPtr<VXObject>(object), std::nullopt});
    }

    /// The bodies of the session-key packets handed over, as hexadecimal text.
    std::vector<std::string> sessionKeyPackets() const
    {
        // Kind, object id and interface must all fit, so other objects are passed over. The order
        // of arrival is kept, since the test compares it with the order in which gpg lists the
        // packets.
        std::vector<std::string> bodies;
        for (const Handed& handed : objects) {
            const auto* packet = vx_qi<VXPGPPacket>(handed.object);
            if (handed.kind == VX_PROGRESS_PGP_SESSION_KEY && handed.objectId == VX_IID_PGP_PACKET && packet)
                bodies.push_back(toHex(packet->getData()));
        }
        return bodies;
    }

    std::vector<Handed> objects;
};

// Gives each test two RSA keys and a file to encrypt. One passphrase serves the keys as well as
// the messages made with -c, because gpg() passes it with every command.
class MessageProtection : public ArchiveFixture {
protected:
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        folder.makeGpgHome();
        gpg("--quick-gen-key 'Ann Able <ann@example.org>' rsa2048 sign,encr 0");
        gpg("--quick-gen-key 'Ben Baker <ben@example.org>' rsa2048 sign,encr 0");
        folder.write("file", randomText(20'000));
    }

    // Loopback mode makes gpg take the passphrase from the command line instead of asking for it.
    // --yes lets the loop over the cases write m.gpg again and again, and the trust model lets gpg
    // encrypt to keys that nobody has certified. The output is returned, which recipientIds()
    // parses.
    std::string gpg(const std::string& arguments)
    {
        return folder.run("GNUPGHOME=$PWD/gpg-home gpg --batch --quiet --yes --trust-model always --pinentry-mode "
                          "loopback --passphrase '" +
                              kPassphrase + "' " + arguments,
                          "gpg.log");
    }

    /// The key ids that gpg lists the session-key packets of a message with, in their order.
    std::vector<std::string> recipientIds(const std::string& name)
    {
        const std::string listing = gpg("--list-packets " + name);
        // Algorithm 1 is RSA, the kind of both keys from SetUp. Passphrase packets are listed
        // under another name, so a message made with -c alone gives an empty list.
        const std::regex packet(":pubkey enc packet: version 3, algo 1, keyid ([0-9A-F]{16})");
        std::vector<std::string> ids;
        for (auto match = std::sregex_iterator(listing.begin(), listing.end(), packet); match != std::sregex_iterator();
             ++match)
            ids.push_back((*match)[1]);
        return ids;
    }

    /// A context that has no password listener, and a session that has no key-password listener.
    ObjectListener& contextWithoutPasswords()
    {
        // Replaces the fixture's context, so a password given to an earlier one cannot help here.
        // m_watcher keeps hold of the listener, so that the returned reference outlasts the local
        // pointer.
        context = vxCreateArchiveContext(session);
        const auto watcher = vxMake<ObjectListener>();
        context->addProgressListener(watcher);
        m_watcher = watcher;
        return *watcher;
    }

    static inline const std::string kPassphrase = "a passphrase";
    VXPtr<ObjectListener> m_watcher;
};

TEST_F(MessageProtection, WithoutPasswordListenersAMessageOpensUndecryptedAndTellsItsSessionKeys)
{
    // One way to protect the message and what the reader must tell about it.
    // VX_ENCRYPT_METHOD_NONE stands here for a cipher that cannot be told, not for a message
    // without protection. AES192 is not what gpg picks by itself, which the next test meets as
    // AES256, so answering with a default would fail.
    struct Case {
        std::string gpgArguments;
        VXUINT32 keyKinds;
        VX_ENCRYPT_METHOD method;
    };
    // Only a passphrase packet of its own tells the cipher; a recipient's session key holds it sealed.
    const Case cases[] = {
        {"--cipher-algo AES192 -c", VX_ENCRYPT_FLAG_PASSWORD, VX_ENCRYPT_METHOD_AES192},
        {"-e -r ann@example.org", VX_ENCRYPT_FLAG_CERTIFICATE, VX_ENCRYPT_METHOD_NONE},
        {"-e -r ann@example.org -r ben@example.org", VX_ENCRYPT_FLAG_CERTIFICATE, VX_ENCRYPT_METHOD_NONE},
        {"-e -c -r ben@example.org", VX_ENCRYPT_FLAG_KEY_KINDS, VX_ENCRYPT_METHOD_NONE},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.gpgArguments);
        gpg(test.gpgArguments + " -o m.gpg file");
        ObjectListener& watcher = contextWithoutPasswords();

        const VXExtractArchivePtr archive = open("m.gpg", VX_ARCHIVE_TYPE_OPENPGP);
        ASSERT_TRUE(archive);
        std::vector<std::string> expected;
        // The body of a session-key packet starts with its version, the key id and the algorithm.
        // A key id 0123456789ABCDEF thus becomes 030123456789abcdef01.
        for (const std::string& id : recipientIds("m.gpg"))
            expected.push_back("03" + lowerCase(id) + "01");
        std::vector<std::string> reported;
        // Only these 20 digits can be foretold; the sealed session key that follows differs from
        // message to message. With -c alone both lists must be empty.
        for (const std::string& body : watcher.sessionKeyPackets())
            reported.push_back(body.substr(0, 2 + 16 + 2));
        EXPECT_EQ(reported, expected);

        const auto* message = vx_qi<VXEncryptionInformation>(vx_qi<VXOpenPGPArchive>(archive));
        ASSERT_TRUE(message);
        VXUINT32 keyLength = 0;
        VXUINT32 keyKinds = 0;
        // The kinds of key can be told from the packets alone, even where the cipher cannot.
        const VX_ENCRYPT_METHOD method = message->getEncryptMethod(&keyLength, &keyKinds);
        EXPECT_EQ(keyKinds, test.keyKinds);
        if (test.method != VX_ENCRYPT_METHOD_NONE) {
            EXPECT_EQ(method, test.method);
            EXPECT_EQ(keyLength, 192U);
        } else {
            // Strong, by a cipher that nobody can tell yet.
            EXPECT_GT(method, VX_ENCRYPT_METHOD_AE2);
            EXPECT_EQ(keyLength, 0U);
        }
        // The file's archive leads to the message's reader.
        auto* reader = vx_qi<ExtractArchive>(archive);
        ASSERT_TRUE(reader);
        EXPECT_EQ(vx_qi<VXArchiveRootFolder>(vx_qi<VXOpenPGPArchive>(archive)),
                  static_cast<VXArchiveRootFolder*>(reader));

        // The data stay shut.
        VXArchiveItem* item = archive->getItem(0, VX_ITEM_FLAG_NON_FOLDER);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->hasFlag(VX_ITEM_FLAG_ENCRYPT));
        // Opening succeeded without a password, so the need for one must show up here, when the
        // data are wanted.
        EXPECT_EQ(statusOf([&] { archive->extractToStream(context, item, vxMake<StringStream>(), 0); }),
                  VX_S_NEED_PASSWORD);
    }
}

TEST_F(MessageProtection, TheReaderKeepsItsStateInTheContextAndReportsTheEncryptionAtEachEnd)
{
    // Protected both ways, but only the passphrase is offered below.
    gpg("-e -c -r ann@example.org -o m.gpg file");
    newContext();
    const auto watcher = vxMake<ObjectListener>();
    context->addProgressListener(watcher);
    vx_qi<VXArchiveContext2>(context)->setFlags(context->getFlags() | VX_CONTEXT_ITEM_DETAILS);
    listener->passwords = {kPassphrase};

    const VXExtractArchivePtr archive = open("m.gpg", VX_ARCHIVE_TYPE_OPENPGP);
    ASSERT_TRUE(archive);
    // The entry is named after m.gpg, not after the "file" that gpg was given.
    EXPECT_EQ(extractAll(archive), (FileContents{{"m", folder.read("file")}}));
    EXPECT_TRUE(failures.empty());
    // The one file is encrypted as the message is.
    VXUINT32 itemKinds = 0;
    VXArchiveItem* item = archive->getItem(0, VX_ITEM_FLAG_NON_FOLDER);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getEncryptMethod(nullptr, &itemKinds), VX_ENCRYPT_METHOD_AES256);
    EXPECT_EQ(itemKinds, VX_ENCRYPT_FLAG_KEY_KINDS);
    auto* reader = vx_qi<ExtractArchive>(archive);
    ASSERT_TRUE(reader);
    // Looked up under the reader, not the archive that open() returned. This has to come before
    // clearContext, which removes these objects.
    for (const VXCSTR name :
         {VX_PGP_STATE_SESSION_KEY, VX_PGP_STATE_PASSPHRASE_PACKETS, VX_PGP_STATE_RECIPIENT_PACKETS})
        EXPECT_TRUE(context->getArchiveObject(reader, name)) << vxNarrow(name);

    // Opened by the passphrase: the cipher is known now.
    std::vector<VX_PROGRESS> reportedAfter;
    // The listener also gets objects of other sorts, so only the encryption reports are picked
    // out.
    for (const ObjectListener::Handed& handed : watcher->objects) {
        if (handed.objectId != VX_IID_ENCRYPTION_INFORMATION)
            continue;
        EXPECT_EQ(handed.kind, VX_PROGRESS_OBJECT_READ);
        VXUINT32 keyKinds = 0;
        EXPECT_EQ(vx_qi<VXEncryptionInformation>(handed.object)->getEncryptMethod(nullptr, &keyKinds),
                  VX_ENCRYPT_METHOD_AES256);
        EXPECT_EQ(keyKinds, VX_ENCRYPT_FLAG_KEY_KINDS);
        // A report that no step end followed is entered as VX_PROGRESS_OBJECT_READ, which the
        // expected list lacks, so it fails the comparison below.
        reportedAfter.push_back(handed.after.value_or(VX_PROGRESS_OBJECT_READ));
    }
    // Exactly two reports, in this order: one from opening and one from extracting.
    EXPECT_EQ(reportedAfter, (std::vector<VX_PROGRESS>{VX_PROGRESS_DIR_LOAD, VX_PROGRESS_EXTRACT}));

    // Drops what could open the message again; the held-back encryption report stays in the
    // context.
    reader->clearContext(context);
    for (const VXCSTR name :
         {VX_PGP_STATE_SESSION_KEY, VX_PGP_STATE_PASSPHRASE_PACKETS, VX_PGP_STATE_RECIPIENT_PACKETS})
        EXPECT_FALSE(context->getArchiveObject(reader, name)) << vxNarrow(name);
    EXPECT_TRUE(context->getArchiveObject(reader, kHeldBackEncryption));
}

} // namespace
