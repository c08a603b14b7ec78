/*
 * Gives certificate tests a session that works only on files in a temporary folder, and helpers
 * that load, name and exercise certificates. The constructor points the environment at one
 * database file and then calls restart, which makes the session and can be called again to see
 * what was stored. The loaders go through readFile, and expectKeyWorks tries a pair of
 * certificates both ways.
 */
#include "support/CertificateTest.h"

#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXKeyPair.h>

VXUINT32 KeyPassphrases::onNeedPassword(VXArchiveRootFolder*, const VXStat&, VXUINT32 request, VXUINT32, VXUINT32,
                                        VXBuffer& password, VXPtr<VXCertificateStore>*)
{
    ++questions;
    // The passphrase ends at the NUL: "stored" arrives as "stored", NUL, "stale bytes". Code that
    // takes the whole buffer as the passphrase would use the wrong one.
    password = VXBuffer(bytesOf((request & VX_PASSWORD_FOR_ENCRYPT ? fresh : existing) + '\0' + "stale bytes"));
    return VX_S_OK;
}

CertificateTest::CertificateTest()
{
    for (const char* variable :
         {"MY_CERTIFICATES", "ADDRESS_BOOK_CERTIFICATES", "CA_CERTIFICATES", "ROOT_CERTIFICATES"})
        setenv(variable, m_folder.path("certificates.db").c_str(), 1);
    restart();
}

void CertificateTest::restart()
{
    m_session = vxCreateSession();
    // The same listener serves each new session, so its count of questions carries on across
    // restarts.
    m_session->setKeyPasswordListener(m_passphrases);
    m_session->setPath(m_folder.widePath("secring.gpg"), VX_SESSION_PATH_PGP_SECRET_RING);
    m_session->setPath(m_folder.widePath("pubring.gpg"), VX_SESSION_PATH_PGP_PUBLIC_RING);
}

VXCertificateStorePtr CertificateTest::readFile(const std::string& file, const std::string& keyFile) const
{
    return vxCreateCertificateFromFile(m_session, m_folder.widePath(file),
                                       keyFile.empty() ? VXString() : m_folder.widePath(keyFile));
}

VXCertificatePtr CertificateTest::load(const std::string& name) const
{
    // Only the first certificate of the file is returned.
    return readFile(name + ".pem")->getIterator()->next();
}

VXCertificatePtr CertificateTest::loadWithKey(const std::string& name) const
{
    return readFile(name + ".pem", name + ".key")->getIterator()->next();
}

std::string CertificateTest::namesOf(const VXCertificateList& certificates)
{
    std::string names;
    for (const VXCertificatePtr& certificate : certificates)
        names += vxNarrow(certificate->text()) + ";";
    return names;
}

std::string CertificateTest::namesIn(const VXCertificateStore* store, VXUINT32 flags)
{
    // A missing store reads as "no store", which keeps it apart from an empty one, whose names are
    // "".
    return store ? namesOf(store->getCertificates(flags)) : "no store";
}

void CertificateTest::expectKeyWorks(VXCertificate* holder, VXCertificate* peer, VXUINT32 flags) const
{
    // The holder needs the private key, for signing here and for unwrapping below; the peer only
    // verifies and wraps.
    const VXHashPtr hash = holder->createHash(VX_HASH_ALG_SHA256);
    VXBuffer signature;
    EXPECT_TRUE(holder->getKeyPair().signHash(m_session, hash, signature));
    EXPECT_TRUE(peer->getKeyPair().verifyHash(m_session, hash, signature));

    const VXCryptoKeyPtr key = vxGetDefaultProvider()->generateRandomKey(VX_ENCRYPT_METHOD_AES256, 0, 0);
    VXBuffer wrapped;
    peer->getKeyPair().exportKey(m_session, key, wrapped, flags);
    constexpr std::size_t kPacketHeaderSize = 3;
    // In PGP form the exported key starts with a three-byte packet header that importKey does not
    // take, so it is cut off first.
    const VXBytes received = wrapped.bytes().subspan(flags & VXKeyPair::IMPORT_EXPORT_PGP ? kPacketHeaderSize : 0);
    EXPECT_EQ(toHex(holder->getKeyPair().importKey(m_session, received, flags)->getKeyData()),
              toHex(key->getKeyData()));
}
