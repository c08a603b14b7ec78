/*
 * Checks the certificate layer against OpenSSL: the fixture's root issues certificates through the
 * openssl command line, and the library's view of them is compared with what that tool prints.
 * Files pass between the two sides through the test folder, so a certificate must be issued before
 * a command or load can name it. Passphrase prompts are answered from a shared helper that also
 * counts the questions, which lets tests prove when a prompt is due. The later tests cover limits
 * on digest and key strength, and keys held by an outside object.
 */
#include "support/CertificateTest.h"

#include <Arcavel/VXContingencyKey.h>
#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXKeyPair.h>
#include <Arcavel/VXPrivateKey.h>

namespace {

using X509Test = CertificateTest;

TEST_F(X509Test, GivesItsFields)
{
    // The line break inside OU tries to pass off a second E field. The subject texts expected
    // below show it escaped as \x0a, so a value cannot forge a line of its own.
    m_root.issue("ann", {.extensions = "keyUsage=digitalSignature\nsubjectAltName=email:second@example.org",
                         .subject = "/O=Example/OU=Sales\nE=forged/CN=Änn/emailAddress=ann@example.org"});
    const VXCertificatePtr ann = load("ann");
    const std::pair<VXUINT32, VXCSTR> texts[] = {
        {VX_CERT_DISPLAY_NAME, L"Änn"},
        {VX_CERT_SUBJECT, L"E=ann@example.org\r\nCN=Änn\r\nOU=Sales\\x0aE=forged\r\nO=Example"},
        {VX_CERT_SUBJECT | VX_CERT_OPTION_ONE_LINE, L"E=ann@example.org; CN=Änn; OU=Sales\\x0aE=forged; O=Example"},
        {VX_CERT_ISSUER_NAME, L"Root"},
        {VX_CERT_SERIAL_TEXT, L"0080F1"},
        {VX_CERT_EMAIL, L"ann@example.org"},
        {VX_CERT_KEY_ALGORITHM, L"RSA"},
    };
    // The selector is printed in hexadecimal because option bits are combined into it, which keeps
    // the field and its options readable in a failure.
    for (const auto& [selector, expected] : texts)
        EXPECT_EQ(ann->text(selector), expected) << std::hex << selector;

    // The blob holds the serial number with its lowest byte first, the reverse of the text: f1 80
    // 00 here against 0080F1 above. The leading zero byte is part of both.
    EXPECT_EQ(toHex(ann->blob(VX_CERT_SERIAL)), "f18000");
    // The thumbprint covers the whole DER encoding of the certificate, whereas the hash below
    // covers just the DER form of the public key.
    EXPECT_EQ(stringOf(ann->blob(VX_CERT_THUMBPRINT)),
              m_folder.run("openssl x509 -in ann.pem -outform DER | openssl sha1 -binary"));
    EXPECT_EQ(stringOf(ann->blob(VX_CERT_PUBLIC_KEY_HASH)),
              m_folder.run("openssl pkey -in ann.key -pubout -outform DER | openssl sha1 -binary"));
    EXPECT_EQ(ann->number(VX_CERT_KEY_BITS), 1024U);
    EXPECT_EQ(ann->number(VX_CERT_KEY_ROLES), VX_KEY_ROLE_SIGN);
    VXDate end;
    EXPECT_TRUE(ann->getDate(end, VX_CERT_NOT_AFTER));
    EXPECT_EQ(end, VXDate(2090, 1, 1, 0, 0, 0));

    // The comparison is exact, so it also proves which flags are missing: a 1024-bit key may
    // decrypt and verify under FIPS, but gets no flag for encrypting or signing.
    EXPECT_EQ(ann->getFlags(), VXCertificate::FLAG_END_ENTITY | VXCertificate::FLAG_CAN_FIPS_DECRYPT |
                                   VXCertificate::FLAG_CAN_FIPS_VERIFY);
    // The mask keeps the low eight bits, so flags above them may vary without failing this check.
    EXPECT_EQ(load("Root")->getFlags() & 0xFF, VXCertificate::FLAG_SELF_SIGNED);

    // Names match without regard to case, and an alternative e-mail address counts too. A key ID
    // may be given in hexadecimal after 0x and without its first eight characters. Part of an
    // address, such as the bare domain below, is no match.
    for (const VXString& name :
         {VXString(L"ÄNN"), VXString(L"SECOND@example.org"), VXString(L"0x") + ann->text(VX_CERT_KEY_ID).substring(8)})
        EXPECT_TRUE(ann->hasName(name)) << vxNarrow(name);
    EXPECT_FALSE(ann->hasName(L"example.org"));
}

TEST_F(X509Test, ReadsEveryFormOfFile)
{
    m_root.issue("ann");
    m_root.publishCRL();
    m_passphrases->existing = "secret";
    // Each row gives the command whose output is read, the names expected in store order, the
    // names that come with a private key, and whether a CRL is found. Order matters: Root comes
    // first when its PEM block does.
    const struct {
        std::string command;
        std::string names;
        std::string withKey;
        bool hasCRL;
    } forms[] = {
        {"openssl x509 -in ann.pem -outform DER", "ann;", "", false},
        {"cat Root.pem Root.crl ann.key ann.pem", "Root;ann;", "ann;", true},
        {"cat ann.pem; openssl rsa -traditional -aes128 -passout pass:secret -in ann.key 2>/dev/null", "ann;", "ann;",
         false},
        {"openssl crl -in Root.crl -outform DER", "", "", true},
        {"cat ann.pem Root.pem >both; openssl crl2pkcs7 -in Root.crl -certfile both", "ann;Root;", "", true},
        {"openssl crl2pkcs7 -nocrl -certfile ann.pem -outform DER", "ann;", "", false},
        {"openssl pkcs12 -export -in ann.pem -inkey ann.key -certfile Root.pem -name Annie -passout pass:secret",
         "Annie;Root;", "Annie;", false},
        {"openssl pkcs12 -export -legacy -in ann.pem -inkey ann.key -passout pass:", "ann;", "ann;", false},
        // Without a checksum there is no passphrase to ask for.
        {"openssl pkcs12 -export -in ann.pem -inkey ann.key -keypbe NONE -certpbe NONE -nomac -passout pass:", "ann;",
         "ann;", false},
    };
    for (const auto& [command, names, withKey, hasCRL] : forms) {
        SCOPED_TRACE(command);
        const VXCertificateStorePtr read = vxCreateCertificate(m_session, bytesOf(m_folder.run(command)));
        // A wrong list of names ends the test here, since the checks below would then tell little
        // about the cause.
        ASSERT_EQ(namesIn(read), names);
        EXPECT_EQ(namesIn(read, VX_CERTS_WITH_PRIVATE_KEY), withKey);
        EXPECT_EQ(vx_qi<VXCertificateStoreUpdate>(read)->getCRL(nullptr)->next().isValid(), hasCRL);
    }
    // Only the encrypted PEM key and the PKCS #12 file named Annie are locked with "secret", and
    // each accounts for one question. The count must be taken before the loop below, which reads
    // more encrypted keys.
    EXPECT_EQ(m_passphrases->questions, 2);

    for (const std::string options :
         {"-nocrypt -outform DER", "-passout pass:secret -outform DER", "-passout pass:secret"}) {
        // Each round overwrites the same key file, so the three PKCS #8 forms (plain DER,
        // encrypted DER and encrypted PEM) are read under one name. The format must therefore be
        // recognised from the content.
        m_folder.run("openssl pkcs8 -topk8 -in ann.key -out key " + options);
        expectKeyWorks(readFile("ann.pem", "key")->getIterator()->next(), load("ann"));
    }
}

TEST_F(X509Test, GivesNothingForWhatItCannotUse)
{
    m_root.issue("ann");
    m_passphrases->existing = "wrong";
    m_folder.run("openssl pkcs12 -export -in ann.pem -inkey ann.key -passout pass:secret -out ann.p12");
    m_folder.run("openssl pkcs8 -topk8 -in ann.key -passout pass:secret -out locked.key");
    // The complete root certificate in front does not save this file: one PEM block cut short
    // makes the whole read give nothing.
    m_folder.run("(cat Root.pem; head -n 5 ann.pem) >cut.pem");
    m_folder.write("junk", randomBytes(3000));
    m_folder.write("empty", "");

    for (const char* file : {"ann.p12", "cut.pem", "junk", "empty", "ann.key"})
        EXPECT_FALSE(readFile(file)) << file;
    // Root.key is there to show that a key must also belong to the certificate. It is a different
    // key from ann's, so the pair is refused.
    for (const char* key : {"locked.key", "Root.key", "junk"})
        EXPECT_FALSE(readFile("ann.pem", key)) << key;
    // The two inputs locked above, ann.p12 and locked.key, cost one question each. A wrong
    // passphrase is thus not asked for again.
    EXPECT_EQ(m_passphrases->questions, 2);
    // A missing file raises an error when it is read as a certificate, while opening it as a file
    // store gives an empty result. Callers have to handle both ways of failing.
    EXPECT_RAISES(VX_E_FILE_NOT_FOUND, readFile("missing"));
    EXPECT_FALSE(vxCreateCertificateStore(m_session, VX_STORE_FILE, m_folder.widePath("missing")));
    EXPECT_RAISES(VX_E_CERT_OPEN_STORE, store(VX_STORE_MEMORY)->load("junk", 4, 0));
}

TEST_F(X509Test, ExportsWhatOpenSSLReads)
{
    m_root.issue("ann");
    // The target exists before the export, so the mode check at the end also covers replacing an
    // old file, not just creating a new one.
    m_folder.write("ann.p12", "readable for all");
    // Without a private key the export fails through its return value and raises nothing.
    EXPECT_EQ(vxExportCertificatePKCS12(m_session, load("ann"), m_folder.widePath("ann.p12"), L"", 0),
              VX_E_CRYPTO_EXPORT_KEY);
    EXPECT_EQ(vxExportCertificatePKCS12(m_session, loadWithKey("ann"), m_folder.widePath("ann.p12"), L"sécret", 0),
              VX_S_OK);
    // The accented letter checks how the wide passphrase is encoded, since OpenSSL must derive the
    // same key from its own argument. The second command strips the certificate and attributes,
    // leaving PEM text that can be compared with ann.key.
    EXPECT_EQ(m_folder.run("openssl pkcs12 -in ann.p12 -passin pass:sécret -noenc | openssl pkey"),
              m_folder.read("ann.key"));
    EXPECT_EQ(m_folder.run("stat -c %a ann.p12"), "600\n");

    VXBuffer armoured;
    EXPECT_EQ(vxExportCertificatePKCS12(m_session, loadWithKey("ann"), armoured, L"", VX_EXPORT_PEM), VX_S_OK);
    EXPECT_TRUE(stringOf(armoured).starts_with("-----BEGIN PKCS12-----\n"));
    EXPECT_EQ(namesIn(vxCreateCertificate(m_session, armoured), VX_CERTS_WITH_PRIVATE_KEY), "ann;");
}

TEST_F(X509Test, SigningWantsADigestAsStrongAsTheKey)
{
    m_root.issue("curve", {.key = "ec -pkeyopt ec_paramgen_curve:P-384"});
    const VXCertificatePtr curve = loadWithKey("curve");
    VXBuffer signature;
    // A digest too weak for the key is raised to fit it: SHA-1 becomes SHA-384 for a P-384 key.
    // signHash makes no such change itself and rejects a SHA-256 hash, so callers must adjust
    // first.
    EXPECT_EQ(VXKeyPair::adjustAlgorithm(&curve->getKeyPair(), VX_HASH_ALG_SHA1), VX_HASH_ALG_SHA384);
    EXPECT_RAISES(VX_E_INVALID_PARAMETER,
                  curve->getKeyPair().signHash(m_session, curve->createHash(VX_HASH_ALG_SHA256), signature));
    EXPECT_TRUE(curve->getKeyPair().signHash(m_session, curve->createHash(VX_HASH_ALG_SHA384), signature));
}

TEST_F(X509Test, FIPSModeLetsAShortKeyOnlyVerifyAndDecrypt)
{
    m_root.issue("short");
    m_root.issue("long", {.key = "rsa:2048"});
    const VXCertificatePtr holder = loadWithKey("short");
    const VXHashPtr hash = holder->createHash(VX_HASH_ALG_SHA256);
    const VXCryptoKeyPtr key = vxGetDefaultProvider()->generateRandomKey(VX_ENCRYPT_METHOD_AES256, 0, 0);
    VXKeyPair& pair = holder->getKeyPair();
    VXBuffer signature, wrapped;
    // The signature and the wrapped key have to be made before FIPS mode is on, because the short
    // key can no longer make them afterwards.
    pair.signHash(m_session, hash, signature);
    pair.exportKey(m_session, key, wrapped);

    const auto inFIPSMode = [&] {
        vxSetFIPS();
        EXPECT_TRUE(pair.verifyHash(m_session, hash, signature));
        EXPECT_TRUE(pair.importKey(m_session, wrapped));
        EXPECT_RAISES(VX_E_CRYPTO_NOT_FIPS, pair.signHash(m_session, hash, signature));
        EXPECT_RAISES(VX_E_CRYPTO_NOT_FIPS, pair.exportKey(m_session, key, wrapped));
        expectKeyWorks(loadWithKey("long"), load("long"));
        // Failures of the checks above are recorded in the child process, where the parent cannot
        // see them. The exit code carries them over: 0 if all passed, 1 otherwise.
        _exit(HasFailure());
    };
    // The lambda runs in a child process, so the switch to FIPS mode cannot leak into other tests.
    EXPECT_EXIT(inFIPSMode(), testing::ExitedWithCode(0), "");
}

TEST_F(X509Test, ContingencyKeysMustAllBeStrongRSA)
{
    m_root.issue("strong", {.key = "rsa:2048"});
    m_root.issue("short");
    m_root.issue("curve", {.key = "ec -pkeyopt ec_paramgen_curve:P-256"});
    // The counts are accepted, set aside and rejected, in that order. A set is fit when at least
    // one key is accepted and none is rejected: the root alone fails with "0 1 0", and one strong
    // key does not make up for two rejected ones in "1 0 2".
    const std::tuple<std::string, bool, std::string> cases[] = {
        {"strong.pem Root.pem", true, "1 1 0"},
        {"Root.pem", false, "0 1 0"},
        {"strong.pem short.pem curve.pem", false, "1 0 2"},
    };
    for (const auto& [files, fit, counts] : cases) {
        VXContingencyKeys keys;
        EXPECT_EQ(vxCertStoreEvaluateContingencyKeyData(m_session, bytesOf(m_folder.run("cat " + files)), &keys), fit);
        EXPECT_EQ(std::to_string(keys.accepted.count) + " " + std::to_string(keys.setAside.count) + " " +
                      std::to_string(keys.rejected.count),
                  counts);
    }
}

/// A holder that does no work itself, but hands its key over.
class KeyKeeper final : public VXPrivateKey {
public:
    KeyKeeper(EXPORT_FORM form, std::string data) : m_form(form), m_data(std::move(data)) {}

    // Leaves the buffer untouched, as sign does, so the test below can pass only with the key that
    // exportPrivate hands over.
    VXUINT32 decrypt(VXSession*, VXBytes, VXBuffer&, const PublicData&, VXUINT32) override { return 0; }
    VXUINT32 sign(VXSession*, VXUINT32, VXBytes, VXBuffer&, const PublicData&) override { return 0; }
    // The returned form tells the caller how to read the appended bytes, so it has to match the
    // data given to the constructor.
    EXPORT_FORM exportPrivate(VXSession*, const PublicData&, VXBuffer& out) override
    {
        out.appendData(bytesOf(m_data));
        return m_form;
    }

private:
    const EXPORT_FORM m_form;
    const std::string m_data;
};

TEST_F(X509Test, AnExternalKeyPassesAsACertificate)
{
    m_root.issue("ann");
    VXPrivateKey::PublicData data;
    data.name = L"ab";
    data.type = VX_CERT_TYPE_X509;
    data.certData = VXBuffer(bytesOf(m_folder.read("Root.pem")));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxCreateCertificateEx(m_session, data, nullptr));

    // The root stays in front and ann is appended. The result must still equal ann, so the
    // certificate is not simply the first one in the data.
    data.certData.appendData(bytesOf(m_folder.read("ann.pem")));
    for (const auto& keeper :
         {vxMake<KeyKeeper>(VXPrivateKey::EXPORT_DER_KEY, m_folder.run("openssl pkey -in ann.key -outform DER")),
          vxMake<KeyKeeper>(VXPrivateKey::EXPORT_CERTIFICATE, m_folder.run("cat ann.pem ann.key"))}) {
        const VXCertificatePtr external = vxCreateCertificateEx(m_session, data, keeper);
        expectKeyWorks(external, load("ann"), VXKeyPair::IMPORT_EXPORT_OAEP);
        EXPECT_TRUE(load("ann")->isEqual(external));
        EXPECT_EQ(external->number(VX_CERT_KEY_ROLES), VX_KEY_ROLE_ENCRYPT);
        // The subject comes from the name given with the key, not from the certificate. "ab"
        // becomes 00 00 00 61 and 00 00 00 62, four bytes a letter with the highest first,
        // followed by a single zero byte.
        EXPECT_EQ(toHex(external->blob(VX_CERT_SUBJECT | VX_CERT_OPTION_FROM_KEY)), "000000610000006200");
    }
}

} // namespace
