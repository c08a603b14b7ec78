/*
 * Tests the certificate stores, both those in memory and those kept in the SQLite file
 * certificates.db. Certificates come from the fixture's authority, go in through the store
 * interface and are read back as a joined list of names. Where the stored form itself matters, the
 * sqlite3 and openssl tools look at the file independently of the library. A restart in the middle
 * of a test separates what was saved from what was just remembered.
 */
#include "support/CertificateTest.h"

#include <Arcavel/VXCertificateSearch.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXKeyPair.h>

#include <sys/wait.h>
#include <thread>

namespace {

class StoreTest : public CertificateTest {
protected:
    StoreTest()
    {
        m_root.issue("ann");
        m_root.issue("bob");
    }

    // Removal, friendly names and revocation lists are reached through this second interface of
    // the store.
    VXCertificateStoreUpdate& update(VXUINT32 kind) const { return *vx_qi<VXCertificateStoreUpdate>(store(kind)); }
    // The statement is put between double quotes for the shell, so it may contain single quotes
    // but no double ones.
    std::string query(const std::string& sql) const { return m_folder.run("sqlite3 certificates.db \"" + sql + "\""); }
};

TEST_F(StoreTest, MemoryStoreKeepsOrderAndSurvivesItsBundle)
{
    // Bob has to be revoked before the list is published, or the list would not name him.
    m_root.revoke("bob");
    m_root.publishCRL();
    const VXCertificateStorePtr memory = store(VX_STORE_MEMORY);
    VXUINT32 added = 0;
    memory->add(load("bob"));
    memory->add(load("ann"), VX_STORE_ADD_NEWER, &added);
    EXPECT_EQ(added, 1U);
    // The same certificate is not added twice, but the one handed back now has its private key.
    EXPECT_TRUE(memory->add(loadWithKey("ann"), VX_STORE_ADD_NEWER, &added)->hasPrivateKey());
    EXPECT_EQ(added, 0U);
    memory->append(readFile("Root.crl"));
    memory->append(readFile("Root.pem"));
    // Appending a store to itself must neither go on forever nor double its contents.
    memory->append(memory);
    EXPECT_EQ(namesIn(memory), "bob;ann;Root;");
    EXPECT_EQ(namesIn(memory, VX_CERTS_ZIP_RECIPIENTS), "bob;ann;");

    const VXBuffer bundle = memory->saveToBuffer();
    m_folder.write("bundle", stringOf(bundle));
    // Three certificates and one revocation list make four PEM blocks.
    EXPECT_EQ(m_folder.run("openssl pkcs7 -inform DER -in bundle -print_certs | grep -c BEGIN"), "4\n");
    // The copy starts with ann so that the new order, bob first, shows that load replaces the
    // contents instead of adding to them.
    const VXCertificateStorePtr copy = readFile("ann.pem");
    copy->load(bundle.data(), bundle.size(), 0);
    EXPECT_EQ(namesIn(copy), "bob;ann;Root;");

    const VXCRLPtr crl = vx_qi<VXCertificateStoreUpdate>(copy)->getCRL(load("Root"))->next();
    VXBuffer serial;
    EXPECT_TRUE(crl->getBlob(serial, VX_CERT_SERIAL, 0));
    // This is bob's serial number, so the list came through the bundle as well.
    EXPECT_EQ(toHex(serial), "80f2");
    EXPECT_FALSE(vx_qi<VXCertificateStoreUpdate>(copy)->getCRL(load("ann"))->next());

    // An empty store also gives a loadable bundle, and loading it empties the copy.
    const VXBuffer empty = store(VX_STORE_MEMORY)->saveToBuffer();
    copy->load(empty.data(), empty.size(), 0);
    EXPECT_EQ(namesIn(copy), "");
}

TEST_F(StoreTest, SelectsByTextAndBlob)
{
    m_folder.run("cat ann.pem bob.pem >both");
    const VXCertificateStorePtr both = readFile("both");
    const VXBuffer thumbprint = load("bob")->blob(VX_CERT_THUMBPRINT);
    // Sizes are in bytes, and the text is counted without its terminator: three characters for
    // "ann".
    const VXCertificateStore::VXSelect criteria[] = {{VX_CERT_SUBJECT_NAME, 3 * sizeof(VXCHAR), L"ann"},
                                                     {VX_CERT_THUMBPRINT, thumbprint.size(), thumbprint.data()}};
    // All criteria must hold unless the flag says otherwise, and no certificate has ann's name and
    // bob's thumbprint.
    EXPECT_FALSE(both->select(2, criteria, 0)->next());
    EXPECT_EQ(both->select(2, criteria, VX_CERTS_MATCH_ANY)->next()->text(), L"ann");
    EXPECT_EQ(both->select(1, criteria + 1, 0)->next()->text(), L"bob");
}

TEST_F(StoreTest, DatabaseIsCreatedPrivatelyByTheFirstChange)
{
    EXPECT_EQ(namesIn(store(VX_STORE_ALL_ADDRESSBOOK)), "");
    // The personal store refuses a certificate without a key, and the address book refuses one
    // that brings a key.
    EXPECT_FALSE(store(VX_STORE_MY)->add(load("ann")));
    EXPECT_FALSE(store(VX_STORE_ADDRESSBOOK)->add(loadWithKey("ann")));
    // What is appended stays in memory: it creates no file, is listed further down and is gone
    // after the restart.
    store(VX_STORE_MY)->append(readFile("Root.pem"));
    EXPECT_FALSE(m_folder.exists("certificates.db"));

    store(VX_STORE_ADDRESSBOOK)->add(load("bob"));
    // Private keys go into the same file, so nobody but its owner may read it.
    EXPECT_EQ(m_folder.run("stat -c %a certificates.db"), "600\n");
    EXPECT_EQ(namesIn(store(VX_STORE_ALL_ADDRESSBOOK)), "bob;");
    EXPECT_EQ(namesIn(store(VX_STORE_MY)), "Root;");
    restart();
    EXPECT_EQ(namesIn(store(VX_STORE_MY)), "");
}

TEST_F(StoreTest, KeyIsStoredEncryptedAndOpenedOnce)
{
    // The first round adds the certificate and the second finds it already there. Starting the
    // count at 2 shows that it is written in both cases.
    for (const VXUINT32 expected : {1, 0}) {
        VXUINT32 added = 2;
        EXPECT_TRUE(store(VX_STORE_MY)->add(loadWithKey("ann"), VX_STORE_ADD_NEWER, &added));
        EXPECT_EQ(added, expected);
    }
    query("SELECT writefile('stored.der', EncryptedKey) FROM PrivateKeys");
    // Decrypting with the stored passphrase must give back exactly the key file that was loaded.
    EXPECT_EQ(m_folder.run("openssl pkcs8 -inform DER -in stored.der -passin pass:stored"), m_folder.read("ann.key"));

    restart();
    // Reads the certificate from the store anew at each call, so an opened key has to be
    // remembered somewhere other than in the returned object.
    const auto ann = [&] { return store(VX_STORE_ALL_MY)->getIterator(VX_CERTS_WITH_PRIVATE_KEY)->next(); };
    EXPECT_TRUE(ann());
    EXPECT_EQ(m_passphrases->questions, 1);
    m_passphrases->existing = "wrong";
    // A wrong passphrase is not remembered, so the next use asks again.
    EXPECT_RAISES(VX_E_CRYPTO_IMPORT_KEY, ann()->getKeyPair().getPrivateKey(m_session, nullptr));
    m_passphrases->existing = "stored";
    std::vector<std::jthread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] { expectKeyWorks(ann(), load("ann")); });
    // Destroying the threads joins them, which must happen before the counter is read.
    workers.clear();
    // The count rises from 1 to 3: one question for the wrong passphrase and one for all four
    // threads together.
    EXPECT_EQ(m_passphrases->questions, 3);
}

TEST_F(StoreTest, KeyGoesWithTheLastCertificateThatUsesIt)
{
    // A second certificate for ann's key. The key file is copied because loadWithKey is given one
    // name for both.
    m_folder.run("openssl req -x509 -key ann.key -subj /CN=renewed -out renewed.pem && cp ann.key renewed.key");
    store(VX_STORE_MY)->add(loadWithKey("ann"));
    store(VX_STORE_MY)->add(loadWithKey("renewed"));
    store(VX_STORE_ROOT)->add(load("renewed"));
    // The same certificate has its key in the personal store, but that does not show through the
    // root store.
    EXPECT_EQ(namesIn(store(VX_STORE_ROOT), VX_CERTS_WITH_PRIVATE_KEY), "");

    EXPECT_TRUE(update(VX_STORE_MY).remove(load("ann")));
    EXPECT_FALSE(update(VX_STORE_MY).remove(load("ann")));
    // The key has to stay, because "renewed" still uses it.
    EXPECT_EQ(namesIn(store(VX_STORE_MY), VX_CERTS_WITH_PRIVATE_KEY), "renewed;");
    update(VX_STORE_MY).remove(load("renewed"));
    // With the last certificate gone, no key is left behind.
    EXPECT_EQ(query("SELECT count(*) FROM PrivateKeys"), "0\n");
}

TEST_F(StoreTest, OnlyANewerCertificateReplacesItsNamesake)
{
    for (const auto& [name, start] : {std::pair{"older", "20200101000000Z"}, {"newer", "20220101000000Z"}}) {
        // Emptying the index and resetting the serial makes the authority give both certificates
        // the same number, so issuer and serial agree although the names differ.
        m_folder.run(": >Root.index; echo 42 >Root.serial");
        m_root.issue(name, {.start = start});
    }
    const VXCertificateStorePtr book = store(VX_STORE_ADDRESSBOOK);
    // The last step offers "older" once more, and it must not displace "newer".
    for (const char* name : {"older", "newer", "older"})
        book->add(load(name));
    EXPECT_EQ(namesIn(book), "newer;");
    book->add(load("older"), VX_STORE_ADD_ALWAYS);
    EXPECT_EQ(namesIn(book), "newer;older;");
}

TEST_F(StoreTest, FriendlyNamesAreStoredAndReadInEitherByteOrder)
{
    const VXCertificatePtr bob = load("bob");
    // The name is set before the certificate is stored and is saved along with it. Its quote and
    // SQL must come back as plain text.
    update(VX_STORE_ADDRESSBOOK).setFriendlyName(bob, L"Bob'); DROP TABLE x; -- €");
    store(VX_STORE_ADDRESSBOOK)->add(bob);
    EXPECT_EQ(namesIn(store(VX_STORE_ADDRESSBOOK)), "Bob'); DROP TABLE x; -- €;");
    // A freshly loaded bob is enough to rename the stored one; it need not be the same object.
    update(VX_STORE_ADDRESSBOOK).setFriendlyName(load("bob"), L"Robert");
    EXPECT_EQ(namesIn(store(VX_STORE_ADDRESSBOOK)), "Robert;");

    // As an upgrade leaves it: other tables missing, search columns empty.
    query("DROP TABLE PrivateKeys; UPDATE OtherCertificates SET FriendlyName = 'UgAAAG8AAAA=', CommonName = NULL, "
          "CNHash = NULL");
    // With the search columns empty, bob's common name can be found only by reading the
    // certificate itself.
    EXPECT_EQ(namesOf(vxCreateCertificateSearch(m_session)->findByName(L"bob", VX_SEARCH_EVERYWHERE)), "Ro;");
}

TEST_F(StoreTest, RevocationListLivesWithItsIssuer)
{
    m_root.publishCRL();
    // A null issuer places no condition, so this takes the first list in the file.
    const VXCRLPtr crl = vx_qi<VXCertificateStoreUpdate>(readFile("Root.crl"))->getCRL(nullptr)->next();
    // This one has the issuer's name but another key, so the list's signature does not fit it and
    // the list is refused.
    m_folder.run("openssl req -x509 -key ann.key -subj /CN=Root -out namesake.pem");
    store(VX_STORE_ROOT)->add(load("namesake"));
    EXPECT_FALSE(update(VX_STORE_ROOT).addCRL(crl));

    store(VX_STORE_ROOT)->add(load("Root"));
    for (const VXUINT32 expected : {1, 0}) {
        VXUINT32 added = 2;
        EXPECT_TRUE(update(VX_STORE_ROOT).addCRL(crl, &added));
        EXPECT_EQ(added, expected);
    }
    EXPECT_TRUE(update(VX_STORE_ROOT).removeCRL(update(VX_STORE_ROOT).getCRL(load("Root"))->next()));
    EXPECT_FALSE(update(VX_STORE_ROOT).removeCRL(crl));
}

TEST_F(StoreTest, JunkIsNoDatabaseAndIsLeftAlone)
{
    const std::string junk = randomBytes(5000);
    m_folder.write("certificates.db", junk);
    EXPECT_RAISES(VX_E_CERT_OPEN_STORE, store(VX_STORE_ALL_MY)->getIterator());
    EXPECT_RAISES(VX_E_CERT_OPEN_STORE, store(VX_STORE_ADDRESSBOOK)->add(load("bob")));
    // Neither the failed read nor the failed add may alter a file that is not a database.
    EXPECT_EQ(m_folder.read("certificates.db"), junk);

    // The variable moves the store to a folder that does not exist, so this time creating the file
    // fails rather than opening it.
    setenv("CA_CERTIFICATES", m_folder.path("no/folder.db").c_str(), 1);
    EXPECT_RAISES(VX_E_CERT_SAVE_STORE, store(VX_STORE_CA)->add(load("Root")));
}

TEST_F(StoreTest, ProcessesThatAddAtOnceLoseNothing)
{
    constexpr int kProcesses = 3;
    constexpr int kEach = 15;
    const VXCertificatePtr shared = load("ann");
    const std::string model = stringOf(load("bob")->getEncoded());
    const auto addMany = [&](int process) {
        for (int i = 0; i < kEach; ++i) {
            std::string der = model;
            // The searched bytes are the DER form of serial 80f2: tag 02, length 3, then 00 80 f2.
            // Offset 4 is the last byte, which becomes process * 15 + i, a different value from 0
            // to 44 for each certificate.
            der[der.find(fromHex("02030080f2")) + 4] = static_cast<char>(process * kEach + i);
            store(VX_STORE_ADDRESSBOOK)->add(shared);
            store(VX_STORE_ADDRESSBOOK)->add(vxCreateCertificateOpenSSL(m_session, bytesOf(der), nullptr));
        }
    };
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        // In the child fork gives 0. It leaves through _exit so that it does not run the fixture's
        // cleanup, which belongs to the parent.
        if (children.emplace_back(fork()) == 0)
            _exit(statusOf([&] { addMany(process); }) != VX_S_OK);
    }
    for (const pid_t child : children) {
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
    }
    // 3 * 15 distinct certificates and the shared one, which is counted once, make 46.
    EXPECT_EQ(query("SELECT count(*) FROM OtherCertificates"), std::to_string(kProcesses * kEach + 1) + "\n");
}

TEST_F(StoreTest, SearchLooksOnlyWhereItIsTold)
{
    store(VX_STORE_ADDRESSBOOK)->add(load("bob"));
    const VXCertificateSearchPtr search = vxCreateCertificateSearch(m_session);
    search->addStore(readFile("ann.pem"));
    const CertificateID bob = load("bob")->getCertificateID();
    // Bob is in the address book, so the same search limited to the personal store must miss him.
    EXPECT_TRUE(search->findByID(bob.issuer, bob.serial, VX_SEARCH_ADDRESSBOOK));
    EXPECT_FALSE(search->findByID(bob.issuer, bob.serial, VX_SEARCH_MY));

    const VXBuffer ann = load("ann")->blob(VX_CERT_PUBLIC_KEY_HASH);
    // Ann is in no stored place. She is found because added stores are searched too, until the
    // flag below excludes them.
    EXPECT_TRUE(search->findByPublicKeyHash(ann, VX_HASH_ALG_SHA1, VX_SEARCH_MY));
    EXPECT_FALSE(search->findByPublicKeyHash(ann, VX_HASH_ALG_SHA1, VX_SEARCH_MY | VX_SEARCH_NO_ADDED_STORES));
}

} // namespace
