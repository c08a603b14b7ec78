/*
 * Checks the ZIP cipher against an archive made by the zip program, and that new encryption
 * headers vary. The keys change with the bytes processed, so consecutive calls with the same keys
 * continue one stream, and a new pass has to start with vxcrypt_reset.
 */
#include "codecs/ZipCipher.h"

#include "support/TempFolder.h"
#include "support/Testing.h"

#include <array>

namespace {

TEST(ZipCipher, AgreesWithZipInBothDirections)
{
    const std::string password = "p\xC3\xA4ss";
    const std::string data = randomBytes(5000);
    const TempFolder folder;
    folder.write("f", data);
    folder.run("zip -q -0 -X -P " + password + " a.zip f");
    // 30 fixed bytes and the one-letter name. -X leaves out extra fields and -0 stores the data,
    // so the enciphered header and contents follow directly.
    constexpr std::size_t kLocalHeaderSize = 31;
    const std::string enciphered = folder.read("a.zip").substr(kLocalHeaderSize, VX_CRYPT_HEADER_SIZE + data.size());

    std::vector<std::uint8_t> bytes(enciphered.begin(), enciphered.end());
    VXCryptKeys keys;
    vxcrypt_reset(password.data(), password.size(), keys);
    vxdecrypt(bytes.data(), bytes.data(), VX_CRYPT_HEADER_SIZE, keys);
    vxdecrypt(&bytes[VX_CRYPT_HEADER_SIZE], &bytes[VX_CRYPT_HEADER_SIZE], data.size(), keys);
    EXPECT_TRUE(stringOf(bytes).substr(VX_CRYPT_HEADER_SIZE) == data);

    // Decrypting has moved the keys on, so they are set up again. The split after one byte differs
    // from the one above and must not show in the result.
    vxcrypt_reset(password.data(), password.size(), keys);
    vxencrypt(bytes.data(), bytes.data(), 1, keys);
    vxencrypt(&bytes[1], &bytes[1], bytes.size() - 1, keys);
    EXPECT_TRUE(stringOf(bytes) == enciphered);
}

TEST(ZipCipher, HeadersDifferFromCallToCall)
{
    // Both arrays start as zeros, so a difference can only come from the calls.
    std::array<std::uint8_t, VX_CRYPT_HEADER_SIZE> first{}, second{};
    ASSERT_TRUE(vxcrypt_init(first.data()));
    ASSERT_TRUE(vxcrypt_init(second.data()));
    EXPECT_NE(first, second);
}

} // namespace
