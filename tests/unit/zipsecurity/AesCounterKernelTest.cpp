#include "zip/security/AesCounterKernel.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

/// The key stream built the plain way: each counter block written out and enciphered on its own by libcrypto.
Bytes referenceStream(const Bytes& key, std::size_t blocks, std::uint64_t firstCount)
{
    const EVP_CIPHER* cipher =
        key.size() == 16 ? EVP_aes_128_ecb() : (key.size() == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb());
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  EVP_CIPHER_CTX_free);
    EXPECT_EQ(EVP_EncryptInit_ex(context.get(), cipher, nullptr, key.data(), nullptr), 1);
    Bytes stream(blocks * AesCounterKernel::kBlockSize);
    for (std::size_t block = 0; block < blocks; ++block) {
        std::uint8_t counter[AesCounterKernel::kBlockSize] = {};
        for (unsigned byte = 0; byte < 8; ++byte)
            counter[byte] = static_cast<std::uint8_t>((firstCount + block) >> (8 * byte));
        int size = 0;
        EXPECT_EQ(EVP_EncryptUpdate(context.get(), &stream[block * sizeof counter], &size, counter, sizeof counter), 1);
    }
    return stream;
}

Bytes pattern(std::size_t size, unsigned seed)
{
    Bytes bytes(size);
    for (std::size_t at = 0; at < size; ++at)
        bytes[at] = static_cast<std::uint8_t>(at * 7 + seed * 13 + (at >> 8));
    return bytes;
}

// Every key length, block counts on both sides of each batch the kernel works in, a count whose lower 32 bits carry
// into the upper ones, and the data combined in place and into another buffer.
TEST(AesCounterKernel, GivesTheKeyStreamOfEachCounterBlockEncipheredAlone)
{
    if (!AesCounterKernel::isSupported())
        GTEST_SKIP() << "this processor has no AES instructions in lanes of 256 bits that it can be trusted with";
    for (const std::size_t keySize : {16, 24, 32}) {
        const Bytes key = pattern(keySize, static_cast<unsigned>(keySize));
        const AesCounterKernel kernel(key);
        for (const std::size_t blocks : {0, 1, 2, 3, 15, 16, 17, 31, 33, 100}) {
            for (const std::uint64_t firstCount : {std::uint64_t{1}, std::uint64_t{0xFFFFFFF9}}) {
                SCOPED_TRACE(testing::Message() << keySize << "-byte key, " << blocks << " blocks from " << firstCount);
                const Bytes data = pattern(blocks * AesCounterKernel::kBlockSize, static_cast<unsigned>(blocks));
                Bytes expected = referenceStream(key, blocks, firstCount);
                for (std::size_t at = 0; at < data.size(); ++at)
                    expected[at] ^= data[at];

                Bytes apart(data.size());
                kernel.apply(data.data(), apart.data(), blocks, firstCount);
                EXPECT_EQ(apart, expected);
                Bytes inPlace = data;
                kernel.apply(inPlace.data(), inPlace.data(), blocks, firstCount);
                EXPECT_EQ(inPlace, expected);
            }
        }
    }
}

} // namespace
