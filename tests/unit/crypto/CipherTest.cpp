/*
 * Checks the symmetric ciphers and their key objects against the openssl command and published
 * test vectors, then their behaviour with tight buffers, damaged input and wrong sizes, and lastly
 * key wrapping and the derivation of keys from passwords. Most tests build a key from hex, send a
 * message through crypt(), which makes a transform and hands it to CryptoTest::run, and compare
 * the result as hex.
 */
#include "CryptoTest.h"

namespace {

class CipherTest : public CryptoTest {
protected:
    // With bits at 0 the algorithm id settles the key length. RC2 and RC4 keys are made with an
    // explicit length, since their ids leave it open.
    VXCryptoKeyPtr key(VXUINT32 alg, std::string_view hex, VXUINT32 bits = 0, VXUINT32 mode = VX_ENCRYPT_MODE_CBC) const
    {
        return m_provider.createKey(alg, bytesOf(fromHex(hex)), bits, mode);
    }

    // Makes a new transform for each message, so no chaining state passes from one call to the
    // next and one key can serve many calls. Without an iv, encryption and decryption start from
    // the same default.
    std::string crypt(bool encrypt, const VXCryptoKey* key, std::string_view data, std::string_view iv = {},
                      std::size_t step = 1000) const
    {
        return run(m_provider.createTransform(encrypt, key, bytesOf(iv)), data, step);
    }

    static std::string hexOf(const VXKeyMaterial* material)
    {
        VXBuffer bytes;
        material->exportKey(bytes);
        return toHex(bytes);
    }
};

constexpr std::string_view kCounting = "000102030405060708090a0b0c0d0e0f";

TEST_F(CipherTest, AgreesWithOpenSSLInPiecesOfAnySize)
{
    // As the names show, mode 0 is CBC and mode 1 is CFB. Both RC2 ids are listed with 40 bits,
    // where they give the same result; with longer keys they differ, as the known answers in the
    // next test show.
    const struct {
        VXUINT32 alg;
        VXUINT32 bits;
        VXUINT32 mode;
        std::string name;
    } ciphers[] = {
        {VX_ENCRYPT_METHOD_AES256, 0, 0, "aes-256-cbc"},
        {VX_ENCRYPT_METHOD_AES256, 0, 1, "aes-256-cfb"},
        {VX_ENCRYPT_METHOD_AES192, 0, 0, "aes-192-cbc"},
        {VX_ENCRYPT_METHOD_AES192, 0, 1, "aes-192-cfb"},
        {VX_ENCRYPT_METHOD_AES128, 0, 0, "aes-128-cbc"},
        {VX_ENCRYPT_METHOD_AES128, 0, 1, "aes-128-cfb"},
        {VX_ENCRYPT_METHOD_3DES, 0, 0, "des-ede3-cbc"},
        {VX_ENCRYPT_METHOD_3DES, 0, 1, "des-ede3-cfb"},
        {VX_ENCRYPT_METHOD_3DES_112, 0, 0, "des-ede-cbc"},
        {VX_ENCRYPT_METHOD_DES, 0, 0, "des-cbc"},
        {VX_ENCRYPT_METHOD_RC2, 128, 0, "rc2-cbc"},
        {VX_ENCRYPT_METHOD_RC2, 64, 0, "rc2-64-cbc"},
        {VX_ENCRYPT_METHOD_RC2, 40, 0, "rc2-40-cbc"},
        {VX_ENCRYPT_METHOD_RC2_OLD, 40, 0, "rc2-40-cbc"},
        {VX_ENCRYPT_METHOD_RC4, 128, 0, "rc4"},
        {VX_ENCRYPT_METHOD_RC4, 40, 0, "rc4-40"},
        {VX_ENCRYPT_METHOD_CAST5, 0, 0, "cast5-cbc"},
        {VX_ENCRYPT_METHOD_CAST5, 0, 1, "cast5-cfb"},
    };
    for (const auto& [alg, bits, mode, name] : ciphers) {
        // 96 is a whole number of blocks for block sizes of 8 and 16, so CBC has to add a full
        // block of padding; 101 ends inside a block.
        for (const std::size_t size : {96, 101}) {
            SCOPED_TRACE(name + " " + std::to_string(size));
            const std::string plain = randomBytes(size);
            m_folder.write("plain", plain);
            const VXCryptoKeyPtr key = m_provider.generateRandomKey(alg, bits, mode);
            // RC4 has no IV: its size is 0, the text stays empty, and the -iv option is then left
            // out below.
            const std::string iv = randomBytes(key->getIVSize());
            // RC2, RC4, DES and CAST5 live in OpenSSL's legacy provider. Naming one provider stops
            // the default one from being loaded by itself, so both are named.
            const std::string expected =
                m_folder.run("openssl enc -provider legacy -provider default -in plain -" + name + " -K " + hexOf(key) +
                             (iv.empty() ? "" : " -iv " + toHex(iv)));
            // Steps of 1 and 7 split blocks, 16 matches the AES block, and 1000 passes the message
            // in one piece. The output must not depend on the step.
            for (const std::size_t step : {1, 7, 16, 1000}) {
                EXPECT_EQ(toHex(crypt(true, key, plain, iv, step)), toHex(expected)) << step;
                EXPECT_EQ(crypt(false, key, expected, iv, step), plain) << step;
            }
        }
    }
}

TEST_F(CipherTest, GivesTheKnownAnswersOfTheOtherCiphers)
{
    const std::string zeros(8, '\0');
    // Only the first 8 bytes count: CBC adds a block of padding after them, which the published
    // vectors do not include.
    const auto firstBlock = [&](const VXCryptoKey* key, std::string_view plain, std::string_view iv = {}) {
        return toHex(crypt(true, key, plain, iv).substr(0, 8));
    };
    // Encrypting zeros with a stream cipher yields the key stream itself.
    EXPECT_EQ(firstBlock(key(VX_ENCRYPT_METHOD_RC4, "0102030405060708", 64), zeros), "97ab8a1bf0afb961"); // RFC 6229

    const VXCryptoKeyPtr rc2 = key(VX_ENCRYPT_METHOD_RC2_OLD, kCounting, 128);
    EXPECT_EQ(firstBlock(rc2, zeros), "a69fa6d00ae7c226");
    // The call returns the algorithm in use until then and changes the key in place, so the same
    // key bytes encrypt differently from here on.
    EXPECT_EQ(rc2->switchAlgorithm(m_provider.createAlgorithm(VX_ENCRYPT_METHOD_RC2, 128))->id(),
              VX_ENCRYPT_METHOD_RC2_OLD);
    EXPECT_EQ(firstBlock(rc2, zeros), "9c4bfe6dfe739c2b");
    // The new algorithm must keep the key's length: a key of 128 bits cannot become one of 64.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER,
                  rc2->switchAlgorithm(m_provider.createAlgorithm(VX_ENCRYPT_METHOD_RC2_OLD, 64)));

    EXPECT_EQ(firstBlock(key(VX_ENCRYPT_METHOD_RC2_OLD, "0102030405060708", 64), zeros), "4ccae79b80d74a8c");

    const std::string block = fromHex("0000000100020003");
    constexpr std::string_view ideaKey = "00010002000300040005000600070008";
    EXPECT_EQ(firstBlock(key(VX_ENCRYPT_METHOD_IDEA, ideaKey), block), "11fbed2b01986de5");
    // CFB encrypts the IV and XORs the result with the text. With the block as IV and zeros as
    // text, that gives the same bytes as encrypting the block itself.
    EXPECT_EQ(firstBlock(key(VX_ENCRYPT_METHOD_IDEA, ideaKey, 0, VX_ENCRYPT_MODE_CFB), zeros, block),
              "11fbed2b01986de5");
}

TEST_F(CipherTest, IdeaChainsItsBlocks)
{
    // 4001 is not a multiple of 8, so the last block is a partial one.
    const std::string plain = randomBytes(4001);
    for (const VXUINT32 mode : {VX_ENCRYPT_MODE_CBC, VX_ENCRYPT_MODE_CFB}) {
        // IDEA multiplies modulo 65537 with 0 standing for 65536. Key words such as 0000, 0001,
        // 8000 and ffff exercise that rule, and the inverses needed for decryption.
        const VXCryptoKeyPtr idea = key(VX_ENCRYPT_METHOD_IDEA,
                                        "0000ffff00010000"
                                        "8000000012345678",
                                        0, mode);
        // Pieces of 13 and 5 bytes do not line up with the blocks of 8, nor with each other.
        const std::string encrypted = crypt(true, idea, plain, {}, 13);
        EXPECT_EQ(crypt(false, idea, encrypted, {}, 5), plain);
        // In both modes a block of cipher text is the IV of the rest.
        EXPECT_EQ(crypt(true, idea, plain.substr(8), encrypted.substr(0, 8)), encrypted.substr(8));
    }
}

TEST_F(CipherTest, NeverWritesBeyondTheRoomGiven)
{
    const auto transform = m_provider.createTransform(true, key(VX_ENCRYPT_METHOD_AES128, kCounting), {});
    std::vector<VXBYTE> in(10), small(10), large(16);
    // Ten bytes do not fill a block of 16, so they are held back and nothing is written.
    EXPECT_EQ(transform->transform(in.data(), 10, small.data(), 10, false), 0U);
    // Ten more would complete a block, which needs 16 bytes of room and not 10.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, transform->transform(in.data(), 10, small.data(), 10, false));
    // As the last piece it would make 20 bytes, padded to 32, so 16 bytes of room are too few. The
    // transform can still be used after both refusals.
    EXPECT_RAISES(VX_E_CRYPTO_ERROR, transform->transform(in.data(), 10, large.data(), 16, true));
    EXPECT_EQ(transform->transform(in.data(), 10, large.data(), 16, false), 16U);
}

TEST_F(CipherTest, BadEndsAreLeftOutSilently)
{
    const VXCryptoKeyPtr aes = key(VX_ENCRYPT_METHOD_AES128, kCounting);
    const std::string plain(40, 'x');
    const std::string encrypted = crypt(true, aes, plain);
    // 40 bytes encrypt to 48. Cut to 32, the last whole block ends in 'x' and not in valid
    // padding, so that block is dropped and 16 bytes remain.
    EXPECT_EQ(crypt(false, aes, encrypted.substr(0, 32)), plain.substr(0, 16));
    // Here 3 bytes of an unfinished block follow two whole ones; those two come out and the 3
    // bytes are dropped.
    EXPECT_EQ(crypt(false, aes, encrypted.substr(0, 35)), plain.substr(0, 32));
    EXPECT_EQ(m_provider.createTransform(false, aes, {})->capabilities(), 5U);
}

TEST_F(CipherTest, RefusesWrongSizesAndModes)
{
    // Triple DES needs 24 bytes of key, so 21 are refused.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, m_provider.createKey(VX_ENCRYPT_METHOD_3DES, bytesOf(randomBytes(21)), 0, 0));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, key(VX_ENCRYPT_METHOD_AES128, kCounting, 0, 2));
    EXPECT_RAISES(VX_E_NOT_INITIALIZED, key(VX_ENCRYPT_METHOD_3DES_112, kCounting, 0, VX_ENCRYPT_MODE_CFB));
    EXPECT_RAISES(VX_E_CRYPTO_NO_ALGORITHM, vxCreateKeyMaterial(m_session, VX_ENCRYPT_METHOD_3DES_112));
}

TEST_F(CipherTest, WrapsKeysWithItsOwnIV)
{
    const VXCryptoKeyPtr wrapper = key(VX_ENCRYPT_METHOD_AES128, kCounting);
    // Cloned before setIV(), so that the copy keeps the earlier IV.
    const VXCryptoKeyPtr withZeroIV = wrapper->clone();
    const VXCryptoKeyPtr secret = key(VX_ENCRYPT_METHOD_AES128, "00112233445566778899aabbccddeeff");
    wrapper->setIV(bytesOf(fromHex("a6a6a6a6a6a6a6a6")));
    VXBuffer wrapped;
    wrapper->wrap(secret, wrapped);
    EXPECT_EQ(toHex(wrapped), "1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5"); // RFC 3394
    EXPECT_EQ(hexOf(wrapper->unwrap(secret->getAlgorithm(), wrapped, 0)), hexOf(secret));
    // Unwrapping recovers the IV along with the key and compares it with the wrapper's own. The
    // same AES key with another IV therefore fails.
    EXPECT_RAISES(VX_E_CRYPTO_IMPORT_KEY, withZeroIV->unwrap(secret->getAlgorithm(), wrapped, 0));
    EXPECT_RAISES(VX_E_CRYPTO_IMPORT_KEY, wrapper->unwrap(secret->getAlgorithm(), bytesOf(randomBytes(200)), 0));
}

TEST_F(CipherTest, DerivesKeysByTheCryptoAPIRule)
{
    const auto derive = [&](VXUINT32 alg) { return hexOf(vxDeriveKeyCAPI(m_session, bytesOf("password"), alg)); };
    const std::string aes256 = derive(VX_ENCRYPT_METHOD_AES256);
    EXPECT_EQ(aes256.substr(0, 16), "a3bc508753274827");
    // The shorter key is the beginning of the longer one.
    EXPECT_EQ(derive(VX_ENCRYPT_METHOD_AES128), aes256.substr(0, 32));
    // SHA-1 material is 64 bytes long, but the two digests of the rule give only 40. The sequence
    // then starts again, so bytes 40 to 63 equal bytes 0 to 23.
    EXPECT_EQ(derive(VX_HASH_ALG_SHA1).substr(80), aes256.substr(0, 48));

    const VXHashPtr sha1 = digestOf(VX_HASH_ALG_SHA1, "password");
    EXPECT_EQ(hexOf(m_provider.createKey(VX_ENCRYPT_METHOD_AES256, sha1, 0)), aes256);
    // RC4 with 128 bits takes the first 16 bytes of the digest as they are, where AES-256 needs 32
    // and has the digest of 20 expanded.
    EXPECT_EQ(hexOf(m_provider.createKey(VX_ENCRYPT_METHOD_RC4, sha1, 128)), valueOf(sha1).substr(0, 32));
    // Without a hash the key is random, so two calls must differ.
    EXPECT_NE(hexOf(m_provider.createKey(VX_ENCRYPT_METHOD_AES128, nullptr, 0)),
              hexOf(m_provider.createKey(VX_ENCRYPT_METHOD_AES128, nullptr, 0)));
}

TEST_F(CipherTest, DerivesKeysByPBKDF2)
{
    // RFC 6070
    const VXBytes password = bytesOf("passwordPASSWORDpassword");
    const VXBytes salt = bytesOf("saltSALTsaltSALTsaltSALTsaltSALTsalt");
    const std::string expected = "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038";
    // The vector has 25 bytes, of which AES-192 takes the first 24.
    EXPECT_EQ(hexOf(vxDeriveKeyPBKDF2(m_session, password, salt, 4096, VX_ENCRYPT_METHOD_AES192)),
              expected.substr(0, 48));

    VXBuffer extra;
    // The size set here asks for that many bytes beyond the key: 16 for AES-128 and 9 extra make
    // up the 25 of the vector.
    extra.allocate(9);
    const VXCryptoKeyPtr key =
        m_provider.createKey(VX_ENCRYPT_METHOD_AES128, password, {salt, 4096, VX_HASH_ALG_SHA1}, 0, 0, &extra);
    EXPECT_EQ(hexOf(key) + toHex(extra), expected);
    // A salt of 7 bytes is what is refused here: the next call succeeds with the same single
    // iteration and even an empty password.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER,
                  vxDeriveKeyPBKDF2(m_session, password, salt.first(7), 1, VX_ENCRYPT_METHOD_AES128));
    EXPECT_RAISES(VX_S_OK, vxDeriveKeyPBKDF2(m_session, {}, salt, 1, VX_ENCRYPT_METHOD_AES128));
}

} // namespace
