#include "SecurityFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/StringStream.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXDelayArchive.h>

namespace {

const std::string kTimeStamping = "extendedKeyUsage=critical,timeStamping";

VXCertificatePtr verifiedSigner(VXExtractArchive* archive)
{
    VXCertificate* signer = nullptr;
    const bool verified = vx_qi<VXZipExtractArchive>(archive)->getVXDSInfo(&signer);
    EXPECT_EQ(verified, signer != nullptr);
    return signer;
}

VXUINT16 statusOfSignature(VXArchiveItem* item)
{
    VXUINT16 status = 0;
    vx_qi<VXSignatureList>(item)->getSignature(0, nullptr, &status);
    return status;
}

class Signatures : public SecurityFixture {};

class Timestamps : public SecurityFixture {
protected:
    Timestamps()
    {
        issue("tsa", {.extensions = kTimeStamping});
        folder.write("serial", "01\n");
        folder.write("tsa.cnf", "[tsa]\ndefault_tsa = only\n[only]\nserial = serial\nsigner_digest = sha256\n"
                                "default_policy = 1.2.3.4\ndigests = sha1, sha256, sha512\n");
        signWith(signer);
        useAuthority("tsa");
    }

    /// `path` is the name of the authority's certificate, or a way to misbehave.
    void useAuthority(const std::string& path)
    {
        vx_qi<VXArchiveOptions2>(archiveOptions)
            ->setTimestampURL(VXString("http://me:hush@127.0.0.1:" + std::to_string(m_server.port()) + "/" + path));
    }

    VXUINT32 stamp()
    {
        const auto archive = vxOpenDelayFile(session, context, folder.widePath("a.zip"), VX_ARCHIVE_TYPE_ZIP, nullptr);
        return vxZipTimestampArchiveEx(session, context, archive, archiveOptions, 0);
    }

    /// Expects "a.zip" to be good in every way, with that many time-stamps in all.
    void expectStamps(std::size_t count)
    {
        newContext();
        const auto archive = open("a.zip");
        EXPECT_TRUE(verifiedSigner(archive));
        EXPECT_EQ(listener->results(VX_PROGRESS_TIMESTAMP_SIGNER_STATUS), std::vector<VXUINT32>(count, 0));
        EXPECT_EQ(listener->results(VX_PROGRESS_EVIDENCE_RECORD), std::vector<VXUINT32>());
        EXPECT_TRUE(isIntact(archive));
    }

    const VXCertificatePtr signer = issue("signer", {.key = kCurve});
    /// What the folder held when the authority was last asked.
    std::string namesWhenAsked() const { return m_namesWhenAsked; }

private:
    /// Leaves the token in "token.der".
    LoopbackHttpServer::Reply answer(const std::string& head, const std::string& query) const
    {
        m_namesWhenAsked = folder.run("ls -A");
        const std::size_t start = head.find('/') + 1;
        const std::string path = head.substr(start, head.find(' ', start) - start);
        if (path == "broken")
            return {"", 500};
        if (path == "replay")
            return {folder.read("reply.der")};

        const std::string name = path == "forged" ? "tsa" : path;
        folder.write("query.der", query);
        folder.run("(openssl ts -reply -config tsa.cnf -queryfile query.der -signer " + name + ".pem -inkey " + name +
                   ".key -out reply.der && openssl ts -reply -in reply.der -token_out -out token.der) 2>&1");
        std::string reply = folder.read("reply.der");
        if (path == "forged")
            reply.back() ^= 1;
        return {reply};
    }

    mutable std::string m_namesWhenAsked;
    const LoopbackHttpServer m_server{[this](const auto& head, const auto& query) { return answer(head, query); }};
};

} // namespace

TEST_F(Signatures, EveryKindOfKeySignsTheDirectoryAndTheFiles)
{
    folder.run("openssl dsaparam -out dsa.param 1024 2>&1");
    for (const std::string& key : {std::string("rsa:2048"), kCurve, std::string("dsa:dsa.param")}) {
        const VXCertificatePtr signer = issue("signer-" + key.substr(0, 2), {.key = key});
        for (const auto compression : {VX_COMPRESS_METHOD_STORE, VX_COMPRESS_METHOD_DEFLATE}) {
            SCOPED_TRACE(key);
            vx_qi<VXArchiveOptionsCD>(archiveOptions)->setCompressMethodID(compression, 0, 0);
            signWith(signer, VX_HASH_ALG_SHA1);
            const std::string bytes = write();

            newContext();
            const auto archive = openBytes(bytes);
            EXPECT_TRUE(signer->isEqual(verifiedSigner(archive)));
            EXPECT_TRUE(isIntact(archive));
            const std::vector<VXUINT32> allGood(1 + files.size(), VX_S_OK);
            EXPECT_EQ(listener->results(VX_PROGRESS_SIGNATURE_VALIDITY), allGood);
            EXPECT_EQ(listener->results(VX_PROGRESS_SIGNER_STATUS), allGood);
        }
    }
}

TEST_F(Signatures, NoChangeToTheDirectoryOrItsSignatureLeavesASigner)
{
    files = {{"a", "one"}, {"b", "two"}};
    signWith(issue("signer"));
    const std::string archive = write();
    for (std::size_t at = archive.find("PK\1\2"); at < archive.rfind("PK\5\6"); ++at) {
        std::string changed = archive;
        changed[at] ^= 1;
        statusOf([&] {
            EXPECT_FALSE(verifiedSigner(
                vxOpenArchiveStream(session, nullptr, vxMake<StringStream>(changed), VX_ARCHIVE_TYPE_ZIP, nullptr)))
                << at;
        });
    }

    std::string shortened = archive;
    shortened[archive.size() - 12] = 1; // The number of entries.
    EXPECT_FALSE(verifiedSigner(openBytes(shortened)));
    EXPECT_EQ(listener->results(VX_PROGRESS_SIGNATURE_VALIDITY), std::vector{VX_E_FAIL});
}

TEST_F(Signatures, AFileCountsAsVerifiedOnlyWhenItsDataHaveMatched)
{
    // The five bytes are the CRC polynomial, so that only the signature can notice them.
    files = {{"a", randomBytes(100)}};
    signWith(issue("signer", {.key = kCurve}));
    const std::string archive = write();
    std::string changed = archive;
    const std::string polynomial = fromHex("410671db01");
    for (std::size_t index = 0; index < polynomial.size(); ++index)
        changed[archive.find(files["a"]) + index] ^= polynomial[index];

    for (const auto& [bytes, verified] : {std::pair(archive, true), std::pair(changed, false)}) {
        const auto reader = openBytes(bytes);
        VXArchiveItem* item = reader->findItem(L"a", VX_ITEM_FLAG_NON_FOLDER);
        EXPECT_EQ(statusOfSignature(item), VX_ITEM_SIGNATURE_HASH_AVAILABLE);
        reader->extractToStream(nullptr, item, nullptr, VX_EXTRACT_STREAM_CHECKED);
        EXPECT_EQ(bool(statusOfSignature(item) & VX_ITEM_SIGNATURE_VERIFIED), verified);

        extractAll(reader);
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(listener->results(VX_PROGRESS_SIGNATURE_VALIDITY).back(), verified ? VX_S_OK : VX_E_ZIP_SIGNATURE);
    }
}

TEST_F(Signatures, AnUnsignedUpdateKeepsTheDirectorysSignatureOnlyWhileTheDirectoryStays)
{
    const VXCertificatePtr signer = issue("signer", {.key = kCurve});
    signWith(signer);
    write();
    // A new comment is outside what is signed.
    newContext();
    auto editable = vxOpenDelayFile(session, context, folder.widePath("a.zip"), VX_ARCHIVE_TYPE_ZIP, nullptr);
    editable->setComment(L"changed");
    editable->save(context, nullptr, nullptr, vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP), nullptr, VX_ITEM_SORT_NONE);
    EXPECT_EQ(listener->results(VX_PROGRESS_SIGN_ARCHIVE), std::vector<VXUINT32>{VX_S_OK});
    newContext();
    auto archive = open("a.zip");
    EXPECT_EQ(vx_qi<VXZipExtractArchive>(archive)->getAuthMethod() & VX_AUTH_SIGN_DIRECTORY, VX_AUTH_SIGN_DIRECTORY);
    const VXCertificatePtr kept = verifiedSigner(archive);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isEqual(signer));
    EXPECT_STREQ(archive->getComment(), L"changed");
    archive.release();

    // An entry that goes changes the directory: its signature goes, and the files keep theirs.
    editable = vxOpenDelayFile(session, context, folder.widePath("a.zip"), VX_ARCHIVE_TYPE_ZIP, nullptr);
    files.erase("secret-noise");
    editable->modifyItemFlags(context, editable->findItem(L"secret-noise", VX_ITEM_FLAG_NON_FOLDER),
                              VX_ITEM_FLAG_DELETED, 0, false);
    editable->save(context, nullptr, nullptr, vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP), nullptr, VX_ITEM_SORT_NONE);
    editable.release();
    newContext();
    archive = open("a.zip");
    EXPECT_EQ(vx_qi<VXZipExtractArchive>(archive)->getAuthMethod(), 0);
    EXPECT_TRUE(isIntact(archive));
    EXPECT_EQ(listener->results(VX_PROGRESS_SIGNATURE_VALIDITY), std::vector<VXUINT32>(files.size(), VX_S_OK));
}

TEST_F(Signatures, ASignerWithoutAKeyIsReportedAndLeavesNoHalfSignedDirectory)
{
    const VXCertificatePtr signer = issue("signer", {.key = kCurve});
    signer->clearPrivateKey();
    signWith(signer);
    EXPECT_RAISES(VX_E_ZIP_MISSING_SIGNATURES, write());

    archiveOptions->setAuthMethod(VX_AUTH_SIGN_DIRECTORY);
    EXPECT_EQ(vx_qi<VXZipExtractArchive>(openBytes(write()))->getAuthMethod(), 0);
    EXPECT_NE(listener->results(VX_PROGRESS_SIGN_ARCHIVE).at(0), VX_S_OK);
}

TEST_F(Signatures, SeveralThreadsEncryptAndSign)
{
    const VXCertificatePtr alice = issue("alice");
    for (unsigned number = 0; number < 40; ++number)
        files[std::to_string(number)] = randomText(20000, number);
    vx_qi<VXArchiveOptions3>(archiveOptions)->setThreadLimit(4);
    signWith(alice);
    for (const auto method : {VX_ENCRYPT_METHOD_TRADITIONAL, VX_ENCRYPT_METHOD_AE2, VX_ENCRYPT_METHOD_AES256}) {
        itemOptions->setEncryptMethod(method, 256, VX_ENCRYPT_FLAG_KEY_KINDS);
        listener->passwords = {"pw"};
        listener->recipients = storeOf({alice});
        const std::string archive = write();
        listener->events.clear();
        EXPECT_TRUE(isIntact(openBytes(archive)));
        EXPECT_EQ(listener->results(VX_PROGRESS_SIGNATURE_VALIDITY), std::vector<VXUINT32>(1 + files.size(), VX_S_OK));
    }
}

TEST_F(Signatures, AnAuthenticityRecordIsNeverVerifiedButHindersNothing)
{
    folder.run("python3 -c \"import zipfile\ni = zipfile.ZipInfo('a'); i.extra = bytes([7, 0, 1, 0, 9])\n"
               "i.internal_attr = 4; i.external_attr = 0x620\n"
               "with zipfile.ZipFile('a.zip', 'w') as z: z.writestr(i, bytes([1, 2, 3]))\"");
    files = {{"a", "\1\2\3"}};
    EXPECT_TRUE(isIntact(open("a.zip")));
    EXPECT_EQ(listener->results(VX_PROGRESS_AUTHENTICITY), (std::vector{VX_E_ZIP_AV_SIGNATURE, VX_S_OK}));
}

TEST_F(Timestamps, AnArchiveIsStampedRenewedAndWrapped)
{
    const std::string first = write();
    for (const TestListener::Event& event : listener->events)
        EXPECT_EQ(event.text.find("hush"), std::string::npos);
    expectStamps(1);

    // The token in the archive is the authority's, and covers the directory and its signature.
    EXPECT_NE(first.find(folder.read("token.der")), std::string::npos);
    const std::size_t directory = first.find("PK\1\2");
    const std::size_t signature = first.rfind("PK\5\5");
    const std::size_t evidence = first.rfind("PK\5\7");
    folder.write("directory", first.substr(directory, signature - directory));
    folder.write("signature", first.substr(signature, evidence - signature));
    const std::string verify = "openssl ts -verify -token_in -in token.der -CAfile ca.pem 2>&1 -data ";
    folder.run("python3 -c \"import hashlib; open('group', 'wb').write(b''.join(sorted(hashlib.sha256(open(n, "
               "'rb').read()).digest() for n in ('directory', 'signature'))))\" && " +
               verify + "group && cp token.der previous && chmod 640 a.zip");

    ASSERT_EQ(stamp(), VX_S_OK);
    expectStamps(2);
    folder.run(verify + "previous");
    EXPECT_TRUE(folder.read("a.zip").starts_with(first.substr(0, evidence)));
    EXPECT_EQ(folder.run("stat -c %a a.zip"), "640\n");

    signWith(signer, VX_HASH_ALG_SHA512);
    ASSERT_EQ(stamp(), VX_S_OK);
    ASSERT_EQ(stamp(), VX_S_OK);
    expectStamps(4);
    EXPECT_EQ(vx_qi<VXZipEvidenceRecordList>(open("a.zip"))->getEvidenceRecordCount(), 2U);
}

TEST_F(Timestamps, AnArchiveOfAnotherToolIsSignedToBeStamped)
{
    for (const auto& [name, data] : files)
        folder.write("in/" + name, data);
    folder.run("cd in && zip -qr ../a.zip .");
    ASSERT_EQ(stamp(), VX_S_OK);
    expectStamps(1);
}

TEST_F(Timestamps, NothingLiesBesideTheArchiveUnderANameWhileTheAuthorityIsAsked)
{
    // A run killed while it waits for the answer would leave it.
    write();
    const std::string names = folder.run("ls -A");
    EXPECT_EQ(stamp(), VX_S_OK);
    EXPECT_EQ(namesWhenAsked(), names);
    expectStamps(2);
}

TEST_F(Timestamps, ABadAnswerLeavesTheArchiveAsItWas)
{
    const std::string stamped = write();
    for (const char* path : {"forged", "replay", "broken"}) {
        // The forged answer is the one that is replayed, undamaged: right in all but its nonce.
        useAuthority(path);
        EXPECT_EQ(stamp(), VX_E_ZIP_TIMESTAMP) << path;
        EXPECT_TRUE(folder.read("a.zip") == stamped);
    }

    listener->events.clear();
    const std::string merelySigned = write();
    EXPECT_EQ(listener->results(VX_PROGRESS_TIMESTAMP_REQUEST), std::vector{VX_E_ZIP_TIMESTAMP});
    expectStamps(0);
    const std::string names = folder.run("ls -A");
    EXPECT_EQ(stamp(), VX_E_ZIP_TIMESTAMP);
    EXPECT_TRUE(folder.read("a.zip") == merelySigned);
    EXPECT_EQ(folder.run("ls -A"), names);
}

TEST_F(Timestamps, EvidenceThatIsMovedDamagedOrExpiredIsReported)
{
    const auto evidenceResults = [this](const std::string& archive) {
        newContext();
        openBytes(archive);
        return listener->results(VX_PROGRESS_EVIDENCE_RECORD);
    };
    const std::string first = write();
    files["other"] = "other";
    std::string moved = write();
    const auto evidenceOf = [](const std::string& archive) {
        return archive.substr(archive.rfind("PK\5\7"), archive.rfind("PK\5\6") - archive.rfind("PK\5\7"));
    };
    moved.replace(moved.rfind("PK\5\7"), evidenceOf(moved).size(), evidenceOf(first));
    EXPECT_EQ(evidenceResults(moved), std::vector{VX_E_ZIP_TIMESTAMP});

    std::string damaged = first;
    damaged[first.rfind("PK\5\6") - 1] ^= 1;
    EXPECT_EQ(evidenceResults(damaged), std::vector{VX_E_ZIP_TIMESTAMP});

    issue("expired", {.extensions = kTimeStamping, .end = "20210101000000Z"});
    useAuthority("expired");
    EXPECT_EQ(evidenceResults(write()), std::vector{VX_E_ZIP_EVIDENCE_TIME});
}
