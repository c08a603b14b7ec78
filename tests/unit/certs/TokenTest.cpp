/*
 * Exercises keys that stay on a PKCS #11 token, with SoftHSM playing the card. The fixture creates
 * a token in the test's folder, puts ann's key and two certificates on it and writes the
 * configuration that names the module. The tests then sign and decrypt through the store, count
 * how often the PIN is asked for and try malformed configurations. vxReleasePKCS11 drops the
 * loaded state, so the next use starts from the configuration again.
 */
#include "support/CertificateTest.h"

#include "crypto/OpenPGPNumbers.h"

#include <Arcavel/VXHash.h>
#include <Arcavel/VXKeyPair.h>
#include <Arcavel/VXPrivateKey.h>

namespace {

const std::string kModule = "/usr/lib/softhsm/libsofthsm2.so";

class TokenTest : public CertificateTest {
protected:
    TokenTest()
    {
        m_folder.write("softhsm.conf", "directories.tokendir = " + m_folder.path("tokens") + "\n");
        // The variable must be set before the tool or the module runs, so that both use the token
        // folder of this test.
        setenv("SOFTHSM2_CONF", m_folder.path("softhsm.conf").c_str(), 1);
        m_folder.run("mkdir tokens && softhsm2-util --init-token --free --label Card --pin 1234 --so-pin 5678");
        m_root.issue("ann", {.key = "rsa:2048"});
        // The key has the same id, 01, as ann's certificate, which ties the two together. Root is
        // written under 02, where there is no key.
        m_folder.run("softhsm2-util --import ann.key --token Card --label Key --id 01 --pin 1234");
        writeCertificate("ann", "01");
        writeCertificate("Root", "02");

        // The first module cannot be loaded, and that must not keep the second from being used.
        m_folder.write(
            "pkcs11.cfg",
            R"({"providers": [{"name": "absent", "module": "/no/such/module.so"}, {"name": "SoftHSM", "module": ")" +
                kModule + "\"}]}");
        // The configuration is looked for in the program folder, so the test's folder takes that
        // role.
        m_session->setPath(m_folder.widePath(), VX_SESSION_PATH_PROGRAM_FOLDER);
    }
    // Runs before the base class is destroyed, so the module is let go while the fixture's folder
    // still exists.
    ~TokenTest() override { vxReleasePKCS11(); }

    void writeCertificate(const std::string& name, const std::string& id) const
    {
        m_folder.run("openssl x509 -in " + name + ".pem -outform DER -out certificate && pkcs11-tool --module " +
                     kModule + " --token-label Card --pin 1234 --write-object certificate --type cert --id " + id);
    }
};

TEST_F(TokenTest, KeyOnATokenSignsAndDecrypts)
{
    ASSERT_TRUE(vxIsEnabledPKCS11(m_session));
    const VXCertificateStorePtr token = vxCreateCertificateStorePKCS11(m_session);
    ASSERT_EQ(namesIn(token, VX_CERTS_WITH_PRIVATE_KEY), "ann;");
    const VXCertificatePtr ann = token->getIterator()->next();
    EXPECT_EQ(ann->text(VX_CERT_SECOND_NAME), L"Card");
    // Listing certificates and matching them to keys works without the PIN.
    EXPECT_EQ(m_passphrases->questions, 0);

    // The certificate was obtained before the release and has to open the token again by itself.
    vxReleasePKCS11();
    m_passphrases->existing = "1234";
    expectKeyWorks(ann, load("ann"));
    expectKeyWorks(ann, load("ann"), VXKeyPair::IMPORT_EXPORT_OAEP);
    // Both paddings were used, yet the PIN was asked for once.
    EXPECT_EQ(m_passphrases->questions, 1);

    // For OpenPGP the token's block is one number: its bit count, then its bytes from the most significant on.
    const VXHashPtr hash = ann->createHash(VX_HASH_ALG_SHA256);
    VXBuffer signature;
    EXPECT_TRUE(ann->getKeyPair().signHash(m_session, hash, signature, VXKeyPair::IMPORT_EXPORT_PGP));
    // An RSA key of 2048 bits gives signatures of 2048 / 8 = 256 bytes.
    constexpr VXUINT32 kModulusSize = 256;
    // Can be shorter, because a number is written without its leading zero bytes.
    EXPECT_LE(signature.size(), VX_MPI_HEADER_SIZE + kModulusSize);
    EXPECT_EQ(ByteReader(signature).u16be(), vxCalcMPI(signature.bytes().subspan(VX_MPI_HEADER_SIZE)));
    // Verified with the certificate from the file, so the token cannot vouch for itself.
    EXPECT_TRUE(load("ann")->getKeyPair().verifyHash(m_session, hash, signature, VXKeyPair::IMPORT_EXPORT_PGP));
}

TEST_F(TokenTest, AWrongPinIsTriedOnce)
{
    m_passphrases->existing = "9999";
    const VXCertificatePtr ann = vxCreateCertificateStorePKCS11(m_session)->getIterator()->next();
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_RAISES(VX_E_CRYPTO_IMPORT_KEY, expectKeyWorks(ann, load("ann")));
    // The second attempt fails without a question. Cards lock after a few wrong PINs, so a refused
    // one must not be sent again and again.
    EXPECT_EQ(m_passphrases->questions, 1);
}

TEST_F(TokenTest, AMalformedConfigurationEnablesNothing)
{
    // All but the first two are shapes for which the JSON library raises: an entry that is not an object, a module
    // named by a list or an object, and a text nested more deeply than its parser goes.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    for (const std::string& text :
         {std::string(), std::string("junk"), std::string("[1]"), std::string(R"({"providers": [7]})"),
          std::string(R"({"providers": [{"module": ["/a.so"]}]})"),
          std::string(R"({"providers": [{"module": {"path": "/a.so"}}]})"),
          R"({"providers": [], "notes": )" + deep + "}", deep}) {
        m_folder.write("pkcs11.cfg", text);
        // Without this the result for the previous text could still be in force.
        vxReleasePKCS11();
        EXPECT_FALSE(vxIsEnabledPKCS11(m_session)) << text;
    }
}

} // namespace
