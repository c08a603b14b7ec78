/*
 * Checks the byte buffer, the secret mark on buffers and strings, and the reader and writer of
 * byte records. The buffer tests concentrate on growth, on sources inside the buffer itself and on
 * sizes near the 32-bit limit, where a refused call must leave the content as it was.
 */
#include "support/Testing.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

TEST(Buffer, TakesItsOwnBytesWhileItGrows)
{
    VXBuffer buffer(bytesOf("ab"));
    std::string expected = "ab";
    for (int round = 0; round < 12; ++round) {
        // The source lies in the block that has to grow, so it must be copied before that block is
        // given up. Each round turns n bytes into 2n - 1: 2, 3, 5 and finally 4097.
        buffer.appendData(buffer.bytes().subspan(1));
        expected += expected.substr(1);
    }
    EXPECT_EQ(stringOf(buffer), expected);

    buffer.assign(buffer.data() + 1, 2);
    EXPECT_EQ(stringOf(buffer), "bb");
    // A zero follows the content, beyond its size.
    EXPECT_EQ(buffer[2], 0);
}

TEST(Buffer, AppendsTextAfterTheTerminatedText)
{
    VXBuffer buffer;
    buffer.allocate(6, true);
    // The text goes to the first zero, not behind the 6 allocated bytes, and the result counts the
    // terminator: 3 + 1, then 7 + 1.
    EXPECT_EQ(buffer.append("abc"), 4U);
    EXPECT_EQ(buffer.append("defgh", 4), 8U);
    EXPECT_STREQ(buffer.chars(), "abcdefg");
}

TEST(Buffer, FillsWhatItReservedInOneBlock)
{
    VXBuffer buffer(bytesOf("ab"));
    buffer.reserve(64);
    const VXBYTE* block = buffer.data();
    EXPECT_EQ(stringOf(buffer), "ab");
    // 2 + 31 * 2 fills the 64 reserved bytes exactly, so the block may not move.
    for (int round = 0; round < 31; ++round)
        buffer.appendData(bytesOf("cd"));
    EXPECT_EQ(buffer.data(), block);
    EXPECT_EQ(buffer.size(), 64U);
    buffer.reserve(8);
    EXPECT_EQ(buffer.data(), block);
    EXPECT_RAISES(VX_E_OUT_OF_MEMORY, buffer.reserve(VXUINT64{1} << 32));
    EXPECT_EQ(stringOf(buffer).substr(0, 4), "abcd");
}

TEST(Buffer, RefusesImpossibleSizesAndKeepsItsContent)
{
    VXBuffer buffer(bytesOf("abc"));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, buffer.allocate(0));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, buffer.appendData(nullptr, 1));
    // 3 + (VXUINT32_MAX - 3) does not wrap, yet is refused, and before the source is read, which
    // has only two bytes.
    EXPECT_RAISES(VX_E_OUT_OF_MEMORY, buffer.appendData("x", VXUINT32_MAX - 3));
    // Cut to 32 bits this would be 5 and would wrongly succeed.
    EXPECT_RAISES(VX_E_OUT_OF_MEMORY, buffer.resize((VXUINT64{1} << 32) + 5));
    EXPECT_EQ(stringOf(buffer), "abc");
}

TEST(Secret, StaysSecretInEveryCopy)
{
    const VXSimpleSecureString passphrase(L"correct horse");
    VXBuffer narrow;
    passphrase.convertToAnsi(narrow);

    EXPECT_TRUE(VXBuffer(narrow).isSecret());
    EXPECT_TRUE(VXString(passphrase).isSecret());
    EXPECT_TRUE(passphrase.substring(1).isSecret());
    EXPECT_TRUE((VXString(L"prefix") + passphrase).isSecret());
}

TEST(Secret, LeavesNothingBehindAShorterOne)
{
    VXSimpleSecureString passphrase(L"correct horse");
    passphrase = L"pin";
    // The search covers the whole capacity, past the new terminator, where "ect horse" would
    // remain if "pin" were merely written over the old text.
    EXPECT_EQ(std::wstring_view(passphrase.str(), passphrase.capacity()).find(L"horse"), std::wstring_view::npos);
}

TEST(Bytes, AreWrittenAndReadInTheNamedOrder)
{
    VXBuffer record;
    ByteWriter(record).u8(1).u16le(0x0302).u16be(0x0405).u32le(0x09080706).u64be(0x0A0B0C0D0E0F1011).zeros(2);
    EXPECT_EQ(toHex(record), "0102030405060708090a0b0c0d0e0f10110000");

    ByteReader reader(record);
    EXPECT_EQ(reader.u32be(), 0x01020304U);
    // startsWith compares in little-endian order and does not advance: the next read begins at the
    // same 05.
    EXPECT_TRUE(reader.startsWith(0x08070605));
    EXPECT_EQ(reader.u64le(), 0x0C0B0A0908070605U);
}

TEST(Bytes, AreNeverReadPastTheirEnd)
{
    ByteReader reader(bytesOf("abcde"), VX_E_ZIP_TRUNCATED);
    ByteReader field = reader.sub(2);
    EXPECT_RAISES(VX_E_ZIP_TRUNCATED, field.u32le());
    // Added to the position, this count would wrap round to a smaller one, so it has to be
    // compared with what is left.
    EXPECT_RAISES(VX_E_ZIP_TRUNCATED, reader.skip(VXUINT64_MAX));
    // Only "cde" is left; a match would mean that a fourth byte beyond the end was read.
    EXPECT_FALSE(reader.startsWith(0x00656463));
    EXPECT_EQ(stringOf(reader.rest()), "cde");
}
