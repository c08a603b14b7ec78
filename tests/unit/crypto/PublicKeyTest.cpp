/*
 * Checks signatures, session key exchange and key import for RSA, DSA, ECDSA and Elgamal, mostly
 * by letting the openssl command do the opposite half of each operation. generate() leaves a
 * private key in the file "key" and returns an object for the same key, so both sides share their
 * numbers. Two helpers hold the common checks, for signatures and for OpenPGP packets; the tests
 * supply the keys and the conversions between layouts.
 */
#include "CryptoTest.h"

#include "crypto/GenericCert.h"
#include "crypto/KeyImport.h"
#include "crypto/OpenPGPNumbers.h"
#include "crypto/SessionKeyFormats.h"
#include "crypto/SignatureFormats.h"

#include <Arcavel/VXOpenPGPKey.h>

#include <openssl/core_names.h>

namespace {

// Selects the OpenPGP layout wherever flags are passed; 0 selects the ZIP layout.
constexpr VXUINT32 kPGP = VXKeyPair::IMPORT_EXPORT_PGP;
const VXBytes kKeyId = bytesOf("12345678");

// ZIP stores RSA blocks with the lowest byte first, OpenSSL with the highest. Reversing undoes
// itself, so this serves for both directions.
std::string reversed(std::string_view bytes)
{
    return {bytes.rbegin(), bytes.rend()};
}

// Joins the numbers in the form OpenPGP uses, a bit count of two bytes and then the bytes from the
// highest: 7 becomes 0003 07. Nothing marks which number is which, so the caller's order must be
// the one the key type prescribes.
VXBuffer mpis(std::initializer_list<const BIGNUM*> numbers)
{
    VXBuffer block;
    ByteWriter writer(block);
    for (const BIGNUM* number : numbers)
        vxWriteMPI(writer, vxNumberToBytes(number));
    return block;
}

VXBuffer mpis(const PublicKeyOpenSSL& key, std::initializer_list<const char*> names)
{
    VXBuffer block;
    // The number that getNumber() returns lives until the end of the statement, which is long
    // enough for the inner call to copy its bytes out.
    for (const char* name : names)
        block.appendData(mpis({key.getNumber(name).get()}));
    return block;
}

class PublicKeyTest : public CryptoTest {
protected:
    // The same text that the tests hash with digestOf(), so that signatures made by the command
    // and by the library cover the same message.
    PublicKeyTest() { m_folder.write("data", "message"); }

    /// A new key, which is also left in the file "key".
    VXPtr<PublicPrivateKeyOpenSSL> generate(const std::string& options) const
    {
        // Each call replaces the file "key", so commands that run later use the newest key. The
        // object is then built from the DER form of that same file.
        m_folder.run("openssl genpkey -quiet -out key " + options);
        return PublicPrivateKeyOpenSSL::create(
            vxDecodeDER<EVP_PKEY_Auto>(bytesOf(m_folder.run("openssl pkey -in key -outform DER")), d2i_AutoPrivateKey));
    }
    // 1024 bits make a modulus, and so a signature or an encrypted block, of 128 bytes.
    VXPtr<PublicPrivateKeyOpenSSL> generateRSA() const
    {
        return generate("-algorithm RSA -pkeyopt rsa_keygen_bits:1024");
    }
    VXPtr<PublicPrivateKeyOpenSSL> generateDSA(int qBits) const
    {
        // DSA takes two steps: the parameters go to a file first, and the key is then made from
        // them.
        m_folder.run(
            "openssl genpkey -quiet -genparam -algorithm DSA -out parameters -pkeyopt pbits:1024 -pkeyopt qbits:" +
            std::to_string(qBits));
        return generate("-paramfile parameters");
    }
    VXPtr<PublicPrivateKeyOpenSSL> generateEC(const std::string& curve) const
    {
        return generate("-algorithm EC -pkeyopt ec_paramgen_curve:" + curve);
    }

    /// Signs both ways in both layouts. `toNative` turns a ZIP signature into OpenSSL's form, `toZip` back.
    template <class ToNative, class ToZip>
    void expectSignaturesAgree(PublicPrivateKeyOpenSSL& key, ToNative toNative, ToZip toZip) const
    {
        const VXHashPtr hash = digestOf(VX_HASH_ALG_SHA256, "message");
        // Differs from the signed message in its last letter only.
        const VXHashPtr otherHash = digestOf(VX_HASH_ALG_SHA256, "messagf");
        VXBuffer ours;
        key.signHash(m_session, hash, ours, 0);
        // The command reads the signature from a file, checks it with the private key in "key",
        // and prints its verdict, which is compared as text.
        m_folder.write("signature", toNative(stringOf(ours)));
        EXPECT_EQ(m_folder.run("openssl dgst -sha256 -prverify key -signature signature data"), "Verified OK\n");

        std::string theirs = toZip(m_folder.run("openssl dgst -sha256 -sign key data"));
        EXPECT_TRUE(key.verifyHash(m_session, hash, bytesOf(theirs), 0));
        EXPECT_FALSE(key.verifyHash(m_session, otherHash, bytesOf(theirs), 0));
        // One flipped bit in the signature's numbers must be enough to refuse it for the right
        // message.
        theirs[theirs.size() - 5] ^= 1;
        EXPECT_FALSE(key.verifyHash(m_session, hash, bytesOf(theirs), 0));

        key.signHash(m_session, hash, ours, kPGP);
        EXPECT_TRUE(key.verifyHash(m_session, hash, ours, kPGP));
        EXPECT_FALSE(key.verifyHash(m_session, otherHash, ours, kPGP));
        // Tries every shorter length, under both layouts. A cut signature may raise or return
        // false, so statusOf() absorbs an exception, and only a result of true fails the test.
        // Each prefix is copied into a buffer of its own, so the bytes cut off do not follow it.
        for (std::size_t size = 0; size < ours.size(); ++size) {
            for (const VXUINT32 flags : {0U, kPGP})
                statusOf(
                    [&] { EXPECT_FALSE(key.verifyHash(m_session, hash, VXBuffer(ours.bytes().first(size)), flags)); });
        }
    }

    /// Wraps a session key as OpenPGP does, and tries the packet whole and cut.
    void expectPacketRoundTrip(VXKeyPair::PublicPrivateKey& publicKey, VXKeyPair::PublicPrivateKey& secretKey,
                               VXBYTE algorithm) const
    {
        const VXBuffer packet = exportKeyPGP(*publicKey.createPublicTransform(kPGP), *m_sessionKey, kKeyId, algorithm);
        ByteReader reader(packet);
        // 0x85 is an OpenPGP packet of the old format, tag 1 (a session key encrypted to a public
        // key), with a length of two bytes. That length is read next and must reach exactly to the
        // end.
        EXPECT_EQ(reader.u8(), 0x85);
        const VXBytes body = reader.bytes(reader.u16be());
        EXPECT_TRUE(reader.atEnd());
        // The header names the key and the algorithm, and can be checked without decrypting
        // anything.
        EXPECT_TRUE(validateHeaderPGP(body, kKeyId, algorithm));
        EXPECT_FALSE(validateHeaderPGP(body, bytesOf("12345679"), algorithm));

        const auto transform = secretKey.getPrivate().createPrivateTransform(kPGP);
        const VXCryptoKeyPtr unwrapped = importKeyPGP(m_provider, *transform, body);
        EXPECT_EQ(toHex(unwrapped->getKeyData()), toHex(m_sessionKey->getKeyData()));
        // OpenPGP encrypts in CFB, so the import sets that mode, although m_sessionKey was made
        // with mode 0.
        EXPECT_EQ(unwrapped->getMode(), VX_ENCRYPT_MODE_CFB);
        // Every shorter body is refused as malformed, with the same status wherever the cut falls.
        for (std::size_t size = 0; size < body.size(); ++size)
            EXPECT_RAISES(VX_E_INVALID_PARAMETER, importKeyPGP(m_provider, *transform, VXBuffer(body.first(size))));
    }

    const VXCryptoKeyPtr m_sessionKey = m_provider.generateRandomKey(VX_ENCRYPT_METHOD_AES256, 0, 0);
};

TEST_F(PublicKeyTest, RSASignaturesAgreeWithOpenSSL)
{
    const auto key = generateRSA();
    expectSignaturesAgree(*key, reversed, reversed);

    const VXHashPtr hash = digestOf(VX_HASH_ALG_SHA256, "message");
    // The salt must be as long as the digest, 32 bytes for SHA-256. The signature with 20 is valid
    // for openssl but refused here. PSS signatures are passed on without reversing their bytes.
    for (const int salt : {32, 20}) {
        const std::string pss =
            m_folder.run("openssl dgst -sha256 -sign key -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:" +
                         std::to_string(salt) + " data");
        EXPECT_EQ(key->verifyHash(m_session, hash, bytesOf(pss), VXKeyPair::SIGN_VERIFY_PSS), salt == 32);
    }
}

TEST_F(PublicKeyTest, DigestInfoNamesItsDigest)
{
    // Only the file "key" is needed here, not the object.
    generateRSA();
    const std::string recovered =
        m_folder.run("openssl dgst -sha224 -sign key data | openssl pkeyutl -verifyrecover -inkey key");
    EXPECT_EQ(toHex(vxDigestASN1(*digestOf(VX_HASH_ALG_SHA224, "message"))), toHex(recovered));
    // CRC-32 has no such identifier to write.
    EXPECT_RAISES(VX_E_CRYPTO_NO_ALGORITHM, vxDigestASN1(*digestOf(VX_HASH_ALG_CRC32, "message")));
}

TEST_F(PublicKeyTest, DSASignaturesAgreeWithOpenSSL)
{
    // Turns a converter that fills a buffer and returns a bool into a function from string to
    // string, as expectSignaturesAgree() expects, and checks on the way that the conversion
    // succeeds.
    const auto convertWith = [](auto converter) {
        return [=](const std::string& signature) {
            VXBuffer converted;
            EXPECT_TRUE(converter(bytesOf(signature), converted, true));
            return stringOf(converted);
        };
    };
    for (const VXUINT32 qBits : {160, 256}) {
        const auto key = generateDSA(qBits);
        // The hash should be as long as q: 160 bits ask for SHA-1, 256 for SHA-256.
        EXPECT_EQ(key->getMinHashLength(), qBits);
        expectSignaturesAgree(*key, convertWith(vxCAPI2DER_DSA), convertWith(vxDER2CAPI_DSA));
    }
}

TEST_F(PublicKeyTest, ECDSASignaturesAgreeWithOpenSSL)
{
    // Each row has the curve's size, the hash length and the cipher key length that go with it.
    // P-521 breaks the pattern, since the longest hash has 512 bits, and it calls for a 256-bit
    // key just as P-384 does.
    for (const auto [bits, hashBits, keyBits] :
         {std::array<VXUINT32, 3>{256, 256, 128}, {384, 384, 256}, {521, 512, 256}}) {
        const auto key = generateEC("P-" + std::to_string(bits));
        EXPECT_EQ(key->getPublicKeyLength(), bits);
        EXPECT_EQ(key->getMinHashLength(), hashBits);
        EXPECT_EQ(key->getMinKeyLength(), keyBits);
        // ECDSA signatures have OpenSSL's form in ZIP too, so nothing is converted.
        expectSignaturesAgree(*key, std::identity(), std::identity());
    }
    EXPECT_RAISES(VX_E_CRYPTO_NO_ALGORITHM, generateEC("P-224")->getPublicKeyLength());
}

TEST(SignatureFormats, ConvertBetweenTheLayouts)
{
    // r has its top bit set, and s is one byte short.
    const std::string r = "\x80" + randomBytes(19);
    const std::string s = "\x7F" + randomBytes(18);
    // DER numbers are signed, so r gets a 00 in front and takes 21 bytes (0x15), while s takes 19
    // (0x13). With two bytes of tag and length for each, that is 44, or 0x2c.
    const std::string der = fromHex("302c 0215 00") + r + fromHex("0213") + s;
    // OpenPGP counts bits: r has 160 (0xa0), s has 18 * 8 + 7 = 151 (0x97).
    const std::string pgp = fromHex("00a0") + r + fromHex("0097") + s;
    // Two fields of 20 bytes, lowest byte first, so the filler for the short s comes at the very
    // end.
    const std::string capi = reversed(r) + reversed(s) + '\0';
    // Two fields of 32 bytes, highest byte first, so the filler comes in front: 12 + 20 and 13 +
    // 19.
    const std::string cng = std::string(12, '\0') + r + std::string(13, '\0') + s;

    VXBuffer out;
    EXPECT_TRUE(vxDER2PGP_DSA(bytesOf(der), out) && stringOf(out) == pgp);
    EXPECT_TRUE(vxPGP2DER_DSA(bytesOf(pgp), out) && stringOf(out) == der);
    // Bytes after the DER sequence are ignored, but a sequence that is cut short is refused
    // further down.
    EXPECT_TRUE(vxDER2CAPI_DSA(bytesOf(der + "padding"), out, true) && stringOf(out) == capi);
    EXPECT_TRUE(vxCAPI2DER_DSA(bytesOf(capi), out, true) && stringOf(out) == der);
    EXPECT_TRUE(vxPGP2CNG_DSA(bytesOf(pgp), out, true) && stringOf(out) == cng);
    EXPECT_TRUE(vxCNG2PGP_DSA(bytesOf(cng), out) && stringOf(out) == pgp);

    // The second number is zero, which no valid signature contains.
    EXPECT_FALSE(vxPGP2DER_DSA(bytesOf(fromHex("0008ff 0000")), out));
    // 41 bytes cannot be split into two equal fields.
    EXPECT_FALSE(vxCAPI2DER_DSA(bytesOf(capi + '\0'), out, true));
    EXPECT_FALSE(vxDER2CAPI_DSA(bytesOf(der).first(der.size() - 1), out, true));
    // The first number has 33 bytes (0x21), more than a field of 32 can hold.
    EXPECT_FALSE(vxDER2CAPI_DSA(bytesOf(fromHex("3026 0221 01") + randomBytes(32) + fromHex("020101")), out, true));
}

TEST_F(PublicKeyTest, ZipKeyBlobsAgreeWithOpenSSL)
{
    const auto key = generateRSA();
    for (const auto& [flags, padding] :
         {std::pair<VXUINT32, std::string>{0, "pkcs1"}, {VXKeyPair::IMPORT_EXPORT_OAEP, "oaep"}}) {
        VXBuffer blob;
        key->exportKey(m_session, m_sessionKey, blob, flags);
        // A header of 12 bytes comes before the encrypted key, whose bytes run from the lowest.
        // openssl wants them reversed, and without the header.
        EXPECT_EQ(toHex(blob.bytes().first(12)), "010200001066000000a40000");
        m_folder.write("block", reversed(stringOf(blob).substr(12)));
        EXPECT_EQ(m_folder.run("openssl pkeyutl -decrypt -inkey key -in block -pkeyopt rsa_padding_mode:" + padding),
                  stringOf(m_sessionKey->getKeyData()));
        EXPECT_EQ(toHex(key->importKey(m_session, blob, flags)->getKeyData()), toHex(m_sessionKey->getKeyData()));

        for (std::size_t size = 0; size < blob.size(); ++size)
            EXPECT_RAISES(VX_E_INVALID_PARAMETER, key->importKey(m_session, VXBuffer(blob.bytes().first(size)), flags));
        // Byte 20 lies behind the header, in the encrypted block. Which status results is left
        // open; it must only not be success.
        blob.data()[20] ^= 1;
        EXPECT_NE(statusOf([&] { key->importKey(m_session, blob, flags); }), VX_S_OK);
    }
}

TEST_F(PublicKeyTest, ReadsRSAKeysInThreeForms)
{
    generateRSA();
    // The hash is taken over the public key in its general DER form, with the algorithm
    // identifier. A key read from the bare RSA form, in DER or PEM, must be put into that form
    // first to give the same hash.
    const std::string expected =
        toHex(m_folder.run("openssl pkey -in key -pubout -outform DER | openssl sha1 -binary"));
    for (const std::string form : {"-pubout -outform DER", "-RSAPublicKey_out -outform DER", "-RSAPublicKey_out"}) {
        VXBuffer hash;
        vxCreatePublicKey(VXKeyPair::PUBLIC_KEY_RSA, bytesOf(m_folder.run("openssl rsa -in key 2>/dev/null " + form)))
            ->getPublicKeyHash(hash, VX_HASH_ALG_SHA1);
        EXPECT_EQ(toHex(hash), expected) << form;
    }
    VXBuffer curveKey;
    generateEC("P-256")->getPublicKeyInfo(curveKey);
    // A well-formed key of another type is refused with the same status as random bytes.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxCreatePublicKey(VXKeyPair::PUBLIC_KEY_RSA, curveKey));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxCreatePublicKey(VXKeyPair::PUBLIC_KEY_RSA, bytesOf(randomBytes(100))));
}

TEST_F(PublicKeyTest, ImportsOpenPGPRSAKeys)
{
    const auto original = generateRSA();
    const VXBuffer publicNumbers = mpis(*original, {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E});
    // OpenPGP stores d, p, q and the inverse of p modulo q, whereas OpenSSL's coefficient is the
    // inverse of its second factor modulo the first. Listing factor 2 before factor 1 makes the
    // coefficient fit.
    const VXBuffer secretNumbers = mpis(*original, {OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR2,
                                                    OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_COEFFICIENT1});
    const auto secretKey = vxCreatePublicPrivateKeyOpenSSL_PGP(VX_PGP_KEY_RSA, publicNumbers, secretNumbers);
    // The packet is made with an object that has just the public numbers, and opened with the
    // secret one.
    expectPacketRoundTrip(*vxCreatePublicKeyOpenSSL_PGP(VX_PGP_KEY_RSA, publicNumbers), *secretKey, VX_PGP_KEY_RSA);

    // With the primes the wrong way round the results would still be right, only slow.
    const EVP_PKEY_CTX_Auto context(EVP_PKEY_CTX_new(dynamic_cast<PublicKeyOpenSSL&>(*secretKey).getEVP(), nullptr));
    EXPECT_EQ(EVP_PKEY_check(context.get()), 1);

    // Here d is 3 and the other three numbers are 1. They can be read, but they do not make a key
    // for this modulus, hence the import status; a block that is cut short gives
    // VX_E_INVALID_PARAMETER instead.
    EXPECT_RAISES(VX_E_CRYPTO_IMPORT_KEY,
                  vxCreatePublicPrivateKeyOpenSSL_PGP(VX_PGP_KEY_RSA, publicNumbers,
                                                      bytesOf(fromHex("000203 000101 000101 000101"))));
    // A modulus of 127 with the exponent 3 is well-formed but refused as a key.
    EXPECT_RAISES(VX_E_CRYPTO_IMPORT_KEY,
                  vxCreatePublicKeyOpenSSL_PGP(VX_PGP_KEY_RSA, bytesOf(fromHex("00077f 000203"))));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER,
                  vxCreatePublicKeyOpenSSL_PGP(VX_PGP_KEY_RSA, publicNumbers.bytes().first(publicNumbers.size() - 1)));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxCreatePublicKeyOpenSSL_PGP(19, publicNumbers));
}

TEST_F(PublicKeyTest, ImportsOpenPGPDSAAndElgamalKeys)
{
    // q has 160 bits to match the SHA-1 digest signed below.
    const auto original = generateDSA(160);
    const VXBuffer secret = mpis(*original, {OSSL_PKEY_PARAM_PRIV_KEY});
    // The order OpenPGP prescribes for DSA: p, q, g and the public value. Elgamal has no q, so its
    // block further down leaves it out.
    const VXBuffer dsa =
        mpis(*original, {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G, OSSL_PKEY_PARAM_PUB_KEY});
    const VXHashPtr hash = digestOf(VX_HASH_ALG_SHA1, "message");
    VXBuffer signature;
    vxCreatePublicPrivateKeyOpenSSL_PGP(VX_PGP_KEY_DSA, dsa, secret)
        ->getPrivate()
        .signHash(m_session, hash, signature, kPGP);
    EXPECT_TRUE(original->verifyHash(m_session, hash, signature, kPGP));
    EXPECT_TRUE(vxCreatePublicKeyOpenSSL_PGP(VX_PGP_KEY_DSA, dsa)->verifyHash(m_session, hash, signature, kPGP));

    // The numbers of a DSA key make an Elgamal key too.
    const VXBuffer elgamal = mpis(*original, {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_G, OSSL_PKEY_PARAM_PUB_KEY});
    const auto publicKey = vxCreatePublicKeyOpenSSL_PGP(VX_PGP_KEY_ELGAMAL, elgamal);
    const auto secretKey = vxCreatePublicPrivateKeyOpenSSL_PGP(VX_PGP_KEY_ELGAMAL, elgamal, secret);
    expectPacketRoundTrip(*publicKey, *secretKey, VX_PGP_KEY_ELGAMAL);

    const auto decryptor = secretKey->getPrivate().createPrivateTransform(kPGP);
    const auto encryptor = publicKey->createPublicTransform(kPGP);
    // Puts 10 bytes in place of the header: version, key ID of 8 bytes, and algorithm. Zeros will
    // do, because importKeyPGP() leaves the header to validateHeaderPGP(), and the call gets as
    // far as the numbers.
    const auto unwrap = [&](const std::string& numbers) {
        importKeyPGP(m_provider, *decryptor, bytesOf(std::string(10, '\0') + numbers));
    };
    // The first number is zero, which Elgamal cannot produce.
    EXPECT_RAISES(VX_E_CRYPTO_IMPORT_KEY, unwrap(fromHex("0000 000101")));
    // The pair 1 and 1 decrypts to 1 under whatever key, and that has no valid padding.
    EXPECT_RAISES(VX_E_CRYPTO_IMPORT_KEY, unwrap(fromHex("000101 000101")));
    // Decrypts properly to an algorithm byte with no key behind it.
    EXPECT_RAISES(VX_E_CRYPTO_IMPORT_KEY, unwrap(run(encryptor, "\x09")));
    // The byte 7 means AES-128, so 16 bytes of key and a checksum of 2 follow: 19 in all. The sum
    // of a key of zeros is 0, but the checksum here says 1.
    EXPECT_RAISES(VX_E_CRYPTO_IMPORT_KEY, unwrap(run(encryptor, "\x07" + std::string(17, '\0') + "\x01")));
    // Padding takes at least 11 of the 128 bytes of the modulus, so 117 is the most that fits.
    EXPECT_RAISES(VX_E_CRYPTO_EXPORT_KEY, run(encryptor, randomBytes(118)));
}

} // namespace
