/*
 * Checks how the provider lists, creates and strengthens algorithms, and how its hash and HMAC
 * objects move between computing, holding a value and being reset. Digests are compared with those
 * of the openssl command over the same bytes, written to the fixture's folder. The test of FIPS
 * mode runs in a child process and reuses listing() to see what the mode takes away.
 */
#include "CryptoTest.h"

#include "crypto/KeyImport.h"

#include <Arcavel/VXOpenPGPKey.h>

namespace {

class AlgorithmTest : public CryptoTest {
protected:
    // Joins the names in the order the iterator gives them, so a comparison checks the order as
    // well as the content. A null pointer from next() ends the list.
    std::string listing(VXUINT32 filter) const
    {
        std::string names;
        const VXCryptoAlgIteratorPtr iterator = m_provider.algorithmIterator(filter);
        while (const VXCryptoAlgPtr alg = iterator->next())
            names += vxNarrow(alg->name()) + ";";
        return names;
    }
};

// Shared by the listings with and without FIPS mode: the mode drops MD5 and SHA-224 but leaves
// these ciphers.
const std::string kStrongCiphers = "AES (256-bit);AES (192-bit);AES (128-bit);3DES (168-bit);";

TEST_F(AlgorithmTest, ListingsFollowTheFilter)
{
    EXPECT_EQ(listing(0), "SHA-1;SHA-256;SHA-384;SHA-512;MD5;SHA-224;" + kStrongCiphers);
    EXPECT_EQ(listing(VX_ALG_CLASS_CIPHER), kStrongCiphers);
    // CAST 5 and IDEA appear only when the OpenPGP ciphers are asked for; the listing for filter 0
    // leaves them out.
    EXPECT_EQ(listing(VX_ALG_FILTER_OPENPGP_CIPHERS), kStrongCiphers + "CAST 5 (128-bit);IDEA (128-bit);");
}

TEST_F(AlgorithmTest, OnlyRC2AndRC4NeedTheirLength)
{
    EXPECT_EQ(m_provider.createAlgorithm(VX_ENCRYPT_METHOD_RC2, 64)->version(), 52U);
    // The id already fixes the key length of AES, so the wrong length of 1 does no harm. RC4 has
    // no such default, and 0 finds no algorithm.
    EXPECT_EQ(m_provider.createAlgorithm(VX_ENCRYPT_METHOD_AES256, 1)->flags(), 0x45BU);
    EXPECT_RAISES(VX_E_CRYPTO_NO_ALGORITHM, m_provider.createAlgorithm(VX_ENCRYPT_METHOD_RC4, 0));

    VXString name;
    EXPECT_STREQ(vxGetCryptoMethodName(name, VX_ENCRYPT_METHOD_AE2, 256), L"AE-2 (256-bit)");
    // An unknown combination gives an empty text, not a null pointer.
    EXPECT_STREQ(vxGetCryptoMethodName(name, VX_ENCRYPT_METHOD_RC4, 56), L"");
}

TEST_F(AlgorithmTest, StepsUpToTheWeakestThatIsLongEnough)
{
    // The number is the strength wanted in bits. SHA-1 with 384 moves to SHA-384; with 1024, which
    // no hash reaches, it gets the longest one. A hash that is already longer than asked, SHA-256
    // for 160, is kept.
    EXPECT_EQ(vxAdjustAlgorithm(&m_provider, 384, VX_HASH_ALG_SHA1), VX_HASH_ALG_SHA384);
    EXPECT_EQ(vxAdjustAlgorithm(&m_provider, 1024, VX_HASH_ALG_SHA1), VX_HASH_ALG_SHA512);
    EXPECT_EQ(vxAdjustAlgorithm(&m_provider, 160, VX_HASH_ALG_SHA256), VX_HASH_ALG_SHA256);
    EXPECT_EQ(vxAdjustAlgorithm(&m_provider, 256, VX_ENCRYPT_METHOD_AES128), VX_ENCRYPT_METHOD_AES256);
    EXPECT_EQ(vxAdjustAlgorithm(&m_provider, 256, VX_ENCRYPT_METHOD_AES192), VX_ENCRYPT_METHOD_AES192);
}

TEST_F(AlgorithmTest, DigestsAndHMACsAgreeWithOpenSSL)
{
    const std::string data = randomBytes(1000);
    m_folder.write("data", data);
    const std::pair<VXUINT32, std::string> digests[] = {{VX_HASH_ALG_MD5, "md5"},       {VX_HASH_ALG_SHA1, "sha1"},
                                                        {VX_HASH_ALG_SHA224, "sha224"}, {VX_HASH_ALG_SHA256, "sha256"},
                                                        {VX_HASH_ALG_SHA384, "sha384"}, {VX_HASH_ALG_SHA512, "sha512"}};
    for (const auto& [alg, name] : digests) {
        SCOPED_TRACE(name);
        EXPECT_EQ(valueOf(digestOf(alg, data)), toHex(m_folder.run("openssl dgst -binary -" + name + " data")));

        const std::string expected = toHex(m_folder.run("openssl dgst -binary -hmac secret -" + name + " data"));
        const VXHashPtr hmac = m_provider.createHMAC(alg, bytesOf("secret"));
        EXPECT_EQ(hmac->getAlgorithmID(), alg + 0x200);
        // The second round shows that reset() returns an HMAC to its keyed start: the same message
        // must give the same value again without the key being passed anew.
        for (int message = 0; message < 2; ++message, hmac->reset()) {
            hmac->calculate(data.data(), data.size());
            EXPECT_EQ(valueOf(hmac), expected);
        }
    }
}

TEST_F(AlgorithmTest, DigestKeepsItsValueUntilReset)
{
    const VXHashPtr hash = digestOf(VX_HASH_ALG_SHA1, "");
    // Reading the value finishes the computation. The "abc" that follows is therefore ignored
    // until reset().
    const std::string ofNothing = valueOf(hash);
    hash->calculate("abc", 3);
    EXPECT_EQ(valueOf(hash), ofNothing);
    hash->reset();
    hash->calculate("abc", 3);
    EXPECT_EQ(valueOf(hash), "a9993e364706816aba3e25717850c26c9cd0d89d");

    const std::string foreign = randomBytes(20);
    hash->reset();
    // A foreign value must have exactly the digest's length, 20 bytes for SHA-1.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, hash->setHashValue(foreign.data(), 19));
    hash->setHashValue(foreign.data(), 20);
    EXPECT_EQ(valueOf(hash), toHex(foreign));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, hash->setHashValue(nullptr, 20));

    // A value put in the middle of a computation ends it: the next message starts afresh.
    const VXHashPtr hmac = m_provider.createHMAC(VX_HASH_ALG_SHA1, bytesOf("key"));
    hmac->calculate("ab", 2);
    hmac->setHashValue(foreign.data(), 20);
    EXPECT_EQ(valueOf(hmac), toHex(foreign));
    // Had the "ab" from before survived, the value below would be that of "ababc".
    hmac->reset();
    hmac->calculate("abc", 3);
    EXPECT_EQ(valueOf(hmac), "4fd0b215276ef12f2b3e4c8ecac2811498b656fc");
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, hmac->setHashValue(nullptr, 20));
}

TEST_F(AlgorithmTest, FIPSModeRefusesWhatIsNotApproved)
{
    // The mode cannot be left, so it gets a process of its own.
    const auto inFIPSMode = [&] {
        vxSetFIPS();
        EXPECT_EQ(listing(0), "SHA-1;SHA-256;SHA-384;SHA-512;" + kStrongCiphers);
        EXPECT_FALSE(vxIsAlgorithmValid(VX_HASH_ALG_MD5));
        EXPECT_RAISES(VX_E_CRYPTO_NOT_FIPS, m_provider.createHash(VX_HASH_ALG_MD5));
        EXPECT_RAISES(VX_E_CRYPTO_NOT_FIPS, m_provider.generateRandomKey(VX_ENCRYPT_METHOD_IDEA, 0, 0));
        // The three numbers are well-formed (7, 2 and 4, each after its bit count), so it is the
        // mode that refuses the key and not the parser.
        EXPECT_RAISES(VX_E_CRYPTO_NOT_FIPS,
                      vxCreatePublicKeyOpenSSL_PGP(VX_PGP_KEY_ELGAMAL, bytesOf(fromHex("000307 000202 000304"))));
        // VX_S_OK stands for no exception at all.
        EXPECT_RAISES(VX_S_OK, m_provider.generateRandomKey(VX_ENCRYPT_METHOD_3DES, 0, 0));
        // Failed expectations in the child are not seen by the parent, so they are turned into the
        // exit code: 0 only if none failed. _exit also skips the exit handlers and static
        // destructors copied from the parent.
        _exit(HasFailure());
    };
    EXPECT_EXIT(inFIPSMode(), testing::ExitedWithCode(0), "");
}

} // namespace
