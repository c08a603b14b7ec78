/*
 * Checks how passphrases, certificates, configuration and policy together decide the encryption,
 * signing and recipient checks of a run. Most tests parse a command line and then look at the
 * options, at what the engine would be given and at the warnings, all of which belong to the
 * latest command line. Certificates are issued into the temporary folder and, where a name has to
 * be found, added to a store before the parse that looks for it. The last test leaves command
 * lines aside and looks for policy files by name.
 */
#include "CommandLineTest.h"

#include "BREVIKC/options/CertificateLookup.h"
#include "BREVIKC/options/Policy.h"

#include <Arcavel/VXCompressProfile.h>

#include <pwd.h>
#include <unistd.h>

class SecurityOptions : public CommandLineTest {
protected:
    /// Puts a certificate, without its private key, in the address book.
    void know(const std::string& name, const TestAuthority::Request& request = {})
    {
        // Issuing leaves the certificate in the temporary folder, so tests can also name it by
        // file, as in `#%/Bob.pem`.
        m_root.issue(name, request);
        store(VX_STORE_ALL_ADDRESSBOOK)->add(load(name));
    }

    VX_ENCRYPT_METHOD method() const { return itemOptions()->getEncryptMethod(nullptr, nullptr); }

    // Sets the locks at the point where a policy would set them, so the settings in `arguments`
    // meet locks that are already in force.
    ZipOptions& parseLocked(VXUINT32 locks, const std::string& arguments)
    {
        return run("brevikc -add a.zip " + arguments,
                   [locks](ZipOptions& options) { options.policyLockFlags = locks; });
    }
};

TEST_F(SecurityOptions, EncryptionIsOnExactlyWhenThereIsAKey)
{
    know("Bob");
    // A key is a passphrase, even one still to be asked for, or a recipient whose certificate is
    // found. An algorithm or `-cd` without a key gives W63 and no encryption, and `--pass` takes
    // an earlier passphrase back. A recipient rules out the traditional method, so Bob gets AES256
    // instead. One missing recipient out of two costs a W43, but with none left W47 follows.
    const std::tuple<const char*, VX_ENCRYPT_METHOD, const char*> cases[] = {
        {"", VX_ENCRYPT_METHOD_NONE, ""},
        {"-cd=normal", VX_ENCRYPT_METHOD_NONE, ""},
        {"-cd", VX_ENCRYPT_METHOD_NONE, "W63"},
        {"-cryptalg=aes", VX_ENCRYPT_METHOD_NONE, "W63"},
        {"-pass", VX_ENCRYPT_METHOD_TRADITIONAL, ""},
        {"-pass=secret --pass", VX_ENCRYPT_METHOD_NONE, ""},
        {"-pass=secret -cd -cryptalg=traditional", VX_ENCRYPT_METHOD_TRADITIONAL, "W62"},
        {"-cryptalg=traditional -recipient=Bob --pass", VX_ENCRYPT_METHOD_AES256, ""},
        {"-recipient=#%/Bob.pem -cryptalg=3des", VX_ENCRYPT_METHOD_3DES, ""},
        {"-recipient=Bob -recipient=#%/missing.pem", VX_ENCRYPT_METHOD_AES256, "W43"},
        {"-recipient=Eve", VX_ENCRYPT_METHOD_NONE, "W43 W47"},
        {"-recipient=group=none", VX_ENCRYPT_METHOD_NONE, "W98 W47"},
    };
    for (const auto& [line, expected, warnings] : cases) {
        parse(std::string("-add a.zip -groupfile=%/groups.xml ") + line);
        EXPECT_EQ(method(), expected) << line;
        EXPECT_EQ(m_warnings, warnings) << line;
    }
}

TEST_F(SecurityOptions, ConfiguredKeysEncryptTheNextRun)
{
    m_folder.write("keys", "first\n  last \n");
    configure("-pass=@%/keys -keypass=@%/keys");
    m_folder.write("keys", "changed\n");
    // The passphrase was read when it was configured, from the last line and without the blanks
    // around it. The key passphrase is read anew by the run, so it follows the change to the file.
    EXPECT_EQ(stringOf(parse("-add a.zip").password), "last");
    EXPECT_EQ(stringOf(g_pOptions->keyPassphrase), "changed");
    EXPECT_EQ(method(), VX_ENCRYPT_METHOD_TRADITIONAL);

    // A recipient is configured by name and looked up by each run. The same configuration
    // therefore fails here and works once Bob is known.
    configure("--pass -recipient=Bob");
    parse("-add a.zip");
    EXPECT_EQ(m_warnings, "W43 W63");
    know("Bob");
    EXPECT_EQ(namesIn(parse("-add a.zip").recipientStore), "Bob;");
    EXPECT_EQ(method(), VX_ENCRYPT_METHOD_AES256);
    // Configured recipients have no part in an extraction.
    EXPECT_FALSE(parse("-extract a.zip").recipientStore);
}

TEST_F(SecurityOptions, StrictChecksDropWhatFails)
{
    // With the root known, the end date is the one thing wrong with Old, as its acceptance without
    // the `timevalid` check shows.
    store(VX_STORE_ALL_ROOT)->add(load("Root"));
    know("Bob");
    know("Old", {.end = "20210101000000Z"});
    EXPECT_EQ(namesIn(parse("-add a.zip -strict -recipient=Old -recipient=Bob").recipientStore), "Bob;");
    EXPECT_EQ(m_warnings, "W76");
    EXPECT_EQ(namesIn(parse("-add a.zip -strict=-timevalid -recipient=Old").recipientStore), "Old;");
    // A signer is held to the same checks as a recipient, and is dropped rather than kept with a
    // warning.
    EXPECT_FALSE(parse("-add a.zip -strict -cert=#%/Old.pem -keyfile=%/Old.key")
                     .getOptObject<VXCertificate>(VX_OPT_SIGN_CERTIFICATE));
    EXPECT_EQ(m_warnings, "W76");
}

TEST_F(SecurityOptions, AMissingSignerIsReportedOnce)
{
    for (const char* line : {"-sign", "-cert=Nobody", "-cert=#%/missing.pem"}) {
        parse(std::string("-add a.zip ") + line);
        EXPECT_EQ(m_warnings, "W43") << line;
    }
    m_root.issue("Ann");
    parse("-add a.zip -cert=#%/Ann.pem -keyfile=%/Ann.key -hash=sha256");
    EXPECT_EQ(m_warnings, "");
    VXUINT16 hash = 0;
    // This call also fills in `hash`, so the check of the hash has to come after it.
    EXPECT_EQ(itemOptions()->getSignature(0, &hash, nullptr)->text(), VXString(L"Ann"));
    EXPECT_EQ(hash, VX_HASH_ALG_SHA256);
}

TEST_F(SecurityOptions, RequiredRecipientsAreKnownByHashOrKeyId)
{
    know("Bob");
    const VXBuffer hash = load("Bob")->blob(VX_CERT_PUBLIC_KEY_HASH);
    // The value may be a name in a store, a certificate file or the hash itself in hexadecimal
    // digits.
    for (const std::string& value : {std::string("Bob"), std::string("#%/Bob.pem"), toHex(hash)}) {
        ZipOptions& options = parse("-test a.zip -verifyrecipient=" + value);
        EXPECT_TRUE(findVerifyRecipientKey(options, hash)) << value;
        EXPECT_FALSE(findVerifyRecipientKey(options, load("Root")->blob(VX_CERT_PUBLIC_KEY_HASH))) << value;
    }
    ZipOptions& options = parse("-test a.pgp -archivetype=pgp -verifyrecipient=05060708");
    // A short OpenPGP key id is compared with the last four bytes of the long one. The same bytes
    // at its beginning, as in the line below, do not match.
    EXPECT_TRUE(findVerifyRecipientKey(options, bytesOf(fromHex("0102030405060708"))));
    EXPECT_FALSE(findVerifyRecipientKey(options, bytesOf(fromHex("0506070801020304"))));
}

TEST_F(SecurityOptions, ALockedSettingStaysAndAConflictWarns)
{
    const std::tuple<VXUINT32, const char*, VX_OPTION_ID> cases[] = {
        {VX_LOCK_ENCRYPT_ALGORITHM, "-pass=secret -cryptalg=3des", VX_OPT_ENCRYPT_ALGORITHM},
        {VX_LOCK_ENCRYPT_OPTIONS, "-pass=secret", VX_OPT_ENCRYPT_WITH_PASSPHRASE},
        {VX_LOCK_SIGN_HASH, "-hash=md5", VX_OPT_SIGN_HASH},
        {VX_LOCK_SIGN_METHODS, "-sign=-cd", VX_OPT_SIGN_METHODS},
        {VX_LOCK_ENCRYPT_DIRECTORY, "-cd", VX_OPT_ENCRYPT_DIRECTORY},
        {VX_LOCK_FILE_WIPE, "-shred", VX_OPT_FILE_WIPE},
        {VX_LOCK_MOVE, "-move", VX_OPT_MOVE},
    };
    for (const auto& [lock, line, id] : cases) {
        // Taken from a run without locks, so the test does not depend on what the default is.
        const VXUINT32 before = parse("-add a.zip").getOptInt32(id);
        EXPECT_EQ(parseLocked(lock, line).getOptInt32(id), before) << line;
        EXPECT_EQ(m_warnings, "W81") << line;
    }

    // Two refused settings under one lock give one warning.
    parseLocked(VX_LOCK_COMPRESS_PROFILE, "-normal -bzip2");
    EXPECT_EQ(m_warnings, "W81");
    EXPECT_TRUE(itemOptions()->getCompressProfile()->getCompressMethod() == VXCompressMethod());
    // The lock keeps encryption on even when the command line takes back both kinds of key.
    EXPECT_TRUE(parseLocked(VX_LOCK_ENCRYPT, "--pass --recipient").isOptOn(VX_OPT_ENCRYPT_ALGORITHM));
}

TEST_F(SecurityOptions, TheMostSpecificPolicyArchiveWins)
{
    const std::string folder = m_folder.path() + "/";
    std::string host = m_folder.run("uname -n");
    // Drops the line break that ends the command's output.
    host.pop_back();

    // Without a more specific file the general name is returned, whether or not that file exists.
    EXPECT_EQ(locatePolicy(folder), folder + "policy.vlp");
    const passwd* entry = getpwuid(geteuid());
    if (!entry) {
        // A user whom the password database does not know has no name to look for, and neither is the host's looked
        // for then.
        m_folder.write(host + ".vlp", "");
        EXPECT_EQ(locatePolicy(folder), folder + "policy.vlp");
        return;
    }
    const std::string user = entry->pw_name;
    // The files pile up, so each new one has to win over those before it: the host, then the user,
    // then the user at that host.
    for (const std::string& name : {host, user, user + "@" + host}) {
        m_folder.write(name + ".vlp", "");
        EXPECT_EQ(locatePolicy(folder), folder + name + ".vlp");
    }
}
