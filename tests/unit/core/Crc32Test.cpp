/*
 * Compares vxcrc32 with the published check value and with zlib. It takes and returns the
 * uninverted register, whereas zlib works on finished values, hence the `~` on both sides.
 */
#include "core/Crc32.h"

#include "support/Testing.h"

#include <zlib.h>

namespace {

TEST(Crc32, GivesTheCheckValue)
{
    EXPECT_EQ(~vxcrc32(bytesOf("123456789").data(), 9, VX_CRC32_INITIAL), 0xCBF43926);
    EXPECT_EQ(vxcrc32(nullptr, 0, 0x1234), 0x1234U);
}

TEST(Crc32, AgreesWithZlibAtEveryLengthAndAlignment)
{
    const std::string data = randomBytes(600);
    std::uint32_t crc = VX_CRC32_INITIAL;
    for (std::uint32_t length = 0; length < 580; ++length) {
        // The offset is at most 16 and the length at most 579, which stays within the 600 bytes.
        const VXBYTE* const start = bytesOf(data).data() + length % 17;
        const auto expected = static_cast<std::uint32_t>(~crc32(~crc, start, length));
        crc = vxcrc32(start, length, crc);
        ASSERT_EQ(crc, expected) << length;
    }
}

} // namespace
