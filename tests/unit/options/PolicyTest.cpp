/*
 * Tests how a policy locks options, reads and writes its text, overrides a user's option set and
 * loads from a signed archive. Each fixture test gets its own PolicyData; apply() parses a text
 * into it and pushes the result into m_options, which the tests then query with number(). The
 * signer file is tested first as text through PolicySigners::parse and then through load(), which
 * takes the policy path and the signer path together. The file tests run python3, openssl, od, tr
 * and sed, so these must be installed.
 */
#include "OptionsTesting.h"
#include "options/PolicyData.h"
#include "options/PolicySigners.h"
#include "support/TempFolder.h"
#include "support/TestAuthority.h"

#include <Arcavel/VXCryptoAlg.h>
#include <Arcavel/VXHash.h>

namespace {

class Policy : public OptionsTest {
protected:
    PolicyData& policy() { return *m_policy; }

    /// Loads a policy text and applies it to the user's fresh option set.
    void apply(const std::string& text)
    {
        const VXXMLElementPtr document = vxCreateXMLDocument(text.c_str());
        // A failed ASSERT returns from this helper but not from the test that called it, so the
        // checks after a failed apply() still run.
        ASSERT_TRUE(m_policy->loadXML(document, 0));
        ASSERT_EQ(m_policy->apply(m_options, 0), VX_S_OK);
    }

    // The initialiser reads m_session, so the base class must have made the session in its
    // constructor; SetUp() would be too late.
    VXPtr<PolicyData> m_policy = vxMake<PolicyData>(m_session, VX_OPTION_TYPE_CLI);
};

TEST_F(Policy, LocksChangeTogetherAndPartlyAsTheTablesSay)
{
    EXPECT_EQ(policy().getLockStatus(VX_OPT_ENCRYPT_KEY_LENGTH), 0u);
    // Locking the algorithm must lock the key length with it, though a single flag is raised.
    policy().setLockStatus(VX_OPT_ENCRYPT_ALGORITHM, VX_STATUS_LOCKED, 0);
    EXPECT_EQ(policy().getLockStatus(VX_OPT_ENCRYPT_KEY_LENGTH), VX_STATUS_LOCKED);
    EXPECT_EQ(policy().getLockFlags(), VX_LOCK_ENCRYPT_ALGORITHM);

    const VXUINT32 both = VX_STATUS_LOCKED | VX_STATUS_PARTIALLY_LOCKED;
    policy().setLockStatus(VX_OPT_ENCRYPT, both, 0);
    EXPECT_EQ(policy().getLockStatus(VX_OPT_ENCRYPT), both);
    // The second argument sets bits and the third clears them: taking VX_STATUS_LOCKED away from
    // both leaves the partial bit.
    policy().setLockStatus(VX_OPT_ENCRYPT, 0, VX_STATUS_LOCKED);
    EXPECT_EQ(policy().getLockStatus(VX_OPT_ENCRYPT), VX_STATUS_PARTIALLY_LOCKED);
    // A list without a partial lock takes no partial bit.
    policy().setLockStatus(VX_OPT_FILE_WIPE, VX_STATUS_PARTIALLY_LOCKED, 0);
    EXPECT_EQ(policy().getLockStatus(VX_OPT_FILE_WIPE), 0u);

    policy().setLockStatus(VX_OPT_PGP_SIGN_HASH, VX_STATUS_LOCKED, 0);
    EXPECT_EQ(policy().getLockGroupFlags(VX_LOCK_GROUP_EXTRA), VX_LOCK_EXTRA_PGP_SIGN_HASH);
    // Group 2 holds nothing: the write is dropped without an error and reads back as 0.
    policy().setLockGroupFlags(2, 0xFF);
    EXPECT_EQ(policy().getLockGroupFlags(2), 0u);
    policy().setLockFlags(0x3, 0x1);
    // Bit 0x1 stands in both arguments and must still come out set. The 0x3 mask hides other locks
    // left by the steps above.
    EXPECT_EQ(policy().getLockFlags() & 0x3, 0x3u);
}

TEST_F(Policy, TheTextReadsNumbersInEveryBaseAndWritesThemBack)
{
    // All three spell 4096: 0x1000 is hexadecimal and 010000 is octal, 8 to the fourth. The prefix
    // has to choose the base; read as decimal, the last would give 10000.
    for (const char* value : {"4096", "0x1000", "010000"}) {
        const std::string text = std::string("<policy lock_flags='") + value + "' log_enable='yes'/>";
        ASSERT_TRUE(policy().loadXML(vxCreateXMLDocument(text.c_str()), 0));
        EXPECT_EQ(policy().getLockFlags(), VX_LOCK_ENCRYPT) << value;
        // The word yes does not switch logging on.
        EXPECT_FALSE(policy().isLoggingEnabled());
        // The text has no attribute for this value or the next, so they show what a load falls
        // back to.
        EXPECT_EQ(policy().getContingencyKeyFlags(), VX_CONTINGENCY_CHECK_STRICT);
        EXPECT_EQ(policy().getLogKeepDays(), 15u);
    }
    EXPECT_FALSE(policy().loadXML(vxCreateXMLDocument("<brevik/>"), 0));

    policy().setLogFolder(L"/var/log/brevik");
    const VXXMLElementPtr document = vxCreateXMLDocument(nullptr);
    policy().saveXML(document, 0);
    const VXXMLElementPtr saved = document->findElement("policy");
    // The loop left VX_LOCK_ENCRYPT set, so 0x0 also shows that the refused text cleared the
    // earlier locks.
    EXPECT_STREQ(saved->getAttributeValue("lock_flags"), "0x0");
    EXPECT_STREQ(saved->getAttributeValue("log_folder"), "/var/log/brevik");
    EXPECT_TRUE(saved->findElement("brevikc") && saved->findElement("common"));
}

TEST_F(Policy, LockedValuesWinAndTheRestStaysTheUsers)
{
    // The user's own choices must be in place before apply(), so that it has something to override
    // or to keep.
    m_options->setInt32(VX_OPT_FILE_WIPE, 0);
    m_options->setInt32(VX_OPT_SIGN_HASH, VX_HASH_ALG_SHA256);
    apply("<policy lock_flags='0x1402'><brevikc file_wipe='nsa'/><common><encrypt_profile_list>"
          "<encrypt_profile name='{1540-default}' alg='AES' length='192'/></encrypt_profile_list></common></policy>");
    // The profile's cipher name and length merge into one method number: AES with 192 becomes
    // VX_ENCRYPT_METHOD_AES192.
    EXPECT_EQ(number(VX_OPT_ENCRYPT_ALGORITHM), VX_ENCRYPT_METHOD_AES192);
    EXPECT_NE(number(VX_OPT_FILE_WIPE), 0u);
    // The text gives no signing hash, so the user's choice survives.
    EXPECT_EQ(number(VX_OPT_SIGN_HASH), VX_HASH_ALG_SHA256);
    EXPECT_TRUE(reading(VX_OPT_ENCRYPT_ALGORITHM).second & VX_STATUS_ON);
    // After apply() the option set hands out the policy itself by interface. The cast is needed
    // because a base pointer may differ from the object's own address.
    EXPECT_EQ(vx_qi<VXPolicyData3>(m_options), static_cast<VXPolicyData3*>(m_policy.get()));
    // A session is not an option set, which is answered with a status and not an exception.
    EXPECT_EQ(m_policy->apply(m_session.get(), 0), VX_E_FAIL);
}

TEST_F(Policy, ContingencyKeysReplaceOnlyTheTraditionalCipher)
{
    // A policy with keys and a locked cipher: the cipher just locked is what counts, not the user's old one.
    const VXCertificateStorePtr keys = vxCreateCertificateStore(m_session, VX_STORE_MEMORY);
    // No certificate is added to the store; having one set is enough. The second apply() below
    // needs it to survive another loadXML().
    m_policy->setContingencyKeyStore(keys);
    m_options->setInt32(VX_OPT_ENCRYPT_ALGORITHM, VX_ENCRYPT_METHOD_TRADITIONAL);
    apply("<policy lock_flags='0x2'><common><encrypt_profile_list><encrypt_profile name='{1540-default}' alg='3DES'/>"
          "</encrypt_profile_list></common></policy>");
    EXPECT_EQ(number(VX_OPT_ENCRYPT_ALGORITHM), VX_ENCRYPT_METHOD_3DES);

    m_options->setInt32(VX_OPT_LEGACY_COMPATIBLE, 1);
    m_options->setInt32(VX_OPT_ENCRYPT_ALGORITHM, VX_ENCRYPT_METHOD_TRADITIONAL);
    // An empty policy locks nothing, so the user's traditional cipher is still there when the
    // contingency keys are considered. Cipher, key length and the legacy switch must then change
    // together.
    apply("<policy/>");
    EXPECT_EQ(number(VX_OPT_ENCRYPT_ALGORITHM), VX_ENCRYPT_METHOD_AES256);
    EXPECT_EQ(number(VX_OPT_ENCRYPT_KEY_LENGTH), 256u);
    EXPECT_EQ(number(VX_OPT_LEGACY_COMPATIBLE), 0u);
}

TEST_F(Policy, RequiredRecipientsNeedACipherThatCarriesThem)
{
    struct Case {
        bool openPGP;
        VXUINT32 algorithm, keyLength, keyKinds;
        VXUINT32 algorithmAfter, keyLengthAfter, keyKindsAfter;
    };
    // A usable AES length is kept, so AE1 with 192 becomes AES192, while 0 and 100 fall back to
    // 256. 3DES passes unchanged. Key kinds gain bit 0x2 and keep what they had: 1 becomes 3, and
    // 2 stays 2.
    const Case cases[] = {
        {false, VX_ENCRYPT_METHOD_AE1, 192, 1, VX_ENCRYPT_METHOD_AES192, 192, 3},
        {false, VX_ENCRYPT_METHOD_TRADITIONAL, 0, 2, VX_ENCRYPT_METHOD_AES256, 256, 2},
        {true, VX_ENCRYPT_METHOD_AE2, 100, 2, VX_ENCRYPT_METHOD_AES256, 256, 2},
        {true, VX_ENCRYPT_METHOD_3DES, 168, 1, VX_ENCRYPT_METHOD_3DES, 168, 3},
    };
    for (const Case& each : cases) {
        // Each row needs a new option set, or values changed by the row before would leak into it.
        m_options = vxCreateCLIOptionData(m_session);
        const VXUINT32 algorithmId = each.openPGP ? VX_OPT_PGP_ENCRYPT_ALGORITHM : VX_OPT_ENCRYPT_ALGORITHM;
        const VXUINT32 keyLengthId = each.openPGP ? VX_OPT_PGP_ENCRYPT_KEY_LENGTH : VX_OPT_ENCRYPT_KEY_LENGTH;
        const VXUINT32 keyKindsId = each.openPGP ? VX_OPT_PGP_ENCRYPT_OPTIONS : VX_OPT_ENCRYPT_OPTIONS;
        m_options->setInt32(VX_OPT_LEGACY_COMPATIBLE, 1);
        m_options->setInt32(algorithmId, each.algorithm);
        m_options->setInt32(keyLengthId, each.keyLength);
        m_options->setInt32(keyKindsId, each.keyKinds);
        vxRequirePersonal(m_options, each.openPGP);
        EXPECT_EQ(number(algorithmId), each.algorithmAfter) << each.algorithm;
        EXPECT_EQ(number(keyLengthId), each.keyLengthAfter) << each.algorithm;
        // The table describes the low byte alone; higher bits of the option are not compared.
        EXPECT_EQ(number(keyKindsId) & 0xFF, each.keyKindsAfter) << each.algorithm;
        // The legacy switch is turned off for the archive options but left alone for OpenPGP.
        EXPECT_EQ(number(VX_OPT_LEGACY_COMPATIBLE), each.openPGP ? 1u : 0u);
    }
}

TEST(PolicySignerFile, OnlyItsOwnFormCounts)
{
    const std::string header = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALMEX\\BREVIK80\\Policy]\r\n";
    const std::string flags = "\"Flags\"=dword:00000003\r\n";
    // The backslash continues the list on the next line, whose indent is skipped, so this gives
    // four bytes.
    const std::string bytes = "\"Certificates\"=hex:30,82,\\\r\n  01,0a\r\n";
    struct Case {
        std::string text;
        bool parses;
        VXUINT32 strictFlags;
    };
    // Key name, value order and two-digit bytes are strict: a lower-case "policy", the byte "1", a
    // trailing comment or certificates ahead of the flags fails the whole text. A short dword such
    // as 5 is accepted.
    const Case cases[] = {
        {header + flags + bytes, true, 0xFF},
        {header + flags + "\"StrictCheckFlags\"=dword:5\r\n" + bytes, true, 0x5},
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALMEX\\BREVIK80\\policy]\r\n" + flags + bytes, false, 0xFF},
        {header + flags + "\"Certificates\"=hex:30,82,1,0a\r\n", false, 0xFF},
        {header + flags + bytes + "; a comment\r\n", false, 0xFF},
        {header + bytes + flags, false, 0xFF},
    };
    for (const Case& each : cases) {
        VXUINT32 flagsRead = 0;
        // Starting at 0xFF shows that parse() leaves the caller's value alone when the text has no
        // StrictCheckFlags.
        VXUINT32 strictFlags = 0xFF;
        VXBuffer certificates;
        ASSERT_EQ(PolicySigners::parse(each.text, flagsRead, strictFlags, certificates), each.parses) << each.text;
        if (!each.parses)
            continue;
        EXPECT_EQ(flagsRead, 3u);
        EXPECT_EQ(strictFlags, each.strictFlags);
        EXPECT_EQ(std::string(certificates.chars(), certificates.size()), "\x30\x82\x01\x0a");
    }
}

TEST_F(Policy, WhatCannotBeReadIsAResultNeverAnException)
{
    const TempFolder folder;
    folder.write("policy_cert.dat", "nothing");
    folder.write("text.vlp", "<policy/>");
    const VXString signers = folder.widePath("policy_cert.dat");
    // The signer file is already bad here, yet the policy file's own trouble is reported, so
    // load() must look at the policy before it judges the signers.
    EXPECT_EQ(policy().load(folder.widePath("missing.vlp"), 0, signers), VX_POLICY_NOT_FOUND);
    EXPECT_EQ(policy().load(folder.widePath("text.vlp"), 0, signers), VX_POLICY_NOT_AN_ARCHIVE);
    folder.run("python3 -c 'import zipfile; zipfile.ZipFile(\"plain.zip\", \"w\").writestr(\"f\", \"some\")'");
    EXPECT_EQ(policy().load(folder.widePath("plain.zip"), 0, signers), VX_POLICY_BAD_SIGNER_FILE);
    // Now the text has the right form, but its few bytes hold no certificates, which gives the
    // same result as a malformed file.
    folder.write("policy_cert.dat", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALMEX\\BREVIK80\\Policy]\n\"Flags\"=dword:0\n"
                                    "\"Certificates\"=hex:30,03,02,01,00\n");
    EXPECT_EQ(policy().load(folder.widePath("plain.zip"), 0, signers), VX_POLICY_BAD_SIGNER_FILE);
}

} // namespace

namespace {

/// The signer file that lists the certificate NAME of the folder.
void trust(const TempFolder& folder, const std::string& name)
{
    // The certificate is wrapped in a DER PKCS#7 bundle and dumped as hex. tr turns each run of
    // blanks and line ends into one comma, and sed trims the commas at both ends. Backslashes are
    // escaped twice, for C++ and for printf.
    folder.run("{ printf '[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\TALMEX\\\\BREVIK80\\\\Policy]\\n\"Flags\"=dword:0\\n"
               "\"Certificates\"=hex:'; openssl crl2pkcs7 -nocrl -certfile " +
               name + ".pem -outform DER | od -An -v -tx1 | tr -s ' \\n' ',' | sed 's/^,//; s/,$//'; } >signers.dat");
}

TEST_F(Policy, ASavedPolicyLoadsBackFromItsSignerOnly)
{
    const TempFolder folder;
    const TestAuthority authority(folder, "ca");
    for (const char* name : {"admin", "other", "recovery"})
        authority.issue(name, {.extensions = "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment",
                               .key = "rsa:2048"});
    // Every call reads the files again and yields a new object, so the isEqual() check below
    // compares certificates and not pointers. The key file supplies the private key that save()
    // signs with.
    const auto certificate = [&](const std::string& name) {
        return vxCreateCertificateFromFile(m_session, folder.widePath(name + ".pem"), folder.widePath(name + ".key"))
            ->getCertificates()
            .front();
    };

    policy().setLockFlags(VX_LOCK_ENCRYPT);
    policy().setContingencyKeyFlags(0);
    policy().addContingencyKey(certificate("recovery"));
    policy().setComment(L"rules");
    ASSERT_EQ(policy().save(folder.widePath("policy.vlp"), certificate("admin"), 0), VX_S_OK);
    // A missing folder is not created; the save fails with a status.
    EXPECT_EQ(policy().save(folder.widePath("missing/policy.vlp"), certificate("admin"), 0), VX_E_FAIL);

    trust(folder, "admin");
    // A second object proves that the values come from the file and not from the policy that saved
    // it.
    const auto loaded = vxMake<PolicyData>(m_session, VX_OPTION_TYPE_CLI);
    ASSERT_EQ(loaded->load(folder.widePath("policy.vlp"), 0, folder.widePath("signers.dat")), VX_S_OK);
    EXPECT_EQ(loaded->getLockFlags(), VX_LOCK_ENCRYPT);
    EXPECT_STREQ(loaded->getComment(), L"rules");
    EXPECT_EQ(loaded->getContingencyKeyStore()->getCertificates().size(), 1u);
    EXPECT_TRUE(loaded->getSignature(0)->isEqual(certificate("admin")));

    // This overwrites signers.dat. Both certificates come from the same authority, so a shared
    // issuer is not enough: the signer itself must be listed.
    trust(folder, "other");
    EXPECT_EQ(loaded->load(folder.widePath("policy.vlp"), 0, folder.widePath("signers.dat")),
              VX_POLICY_SIGNER_NOT_TRUSTED);
}

} // namespace
