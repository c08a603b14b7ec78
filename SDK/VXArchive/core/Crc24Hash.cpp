/*
 * Computes a CRC-24, high bit first, a byte at a time through a table built at compile time.
 */
#include "core/Crc24Hash.h"

#include <array>
#include <climits>

namespace {

constexpr unsigned kWidth = 24;
constexpr unsigned kTopByteShift = kWidth - CHAR_BIT;
constexpr VXUINT32 kOverflowBit = 1U << kWidth;
constexpr VXUINT32 kPolynomial = 0x1864CFB;
constexpr VXUINT32 kInitialValue = 0xB704CE;

constexpr auto kTable = [] {
    std::array<VXUINT32, UCHAR_MAX + 1> table{};
    for (VXUINT32 byte = 0; byte < table.size(); ++byte) {
        VXUINT32 crc = byte << kTopByteShift;
        for (int bit = 0; bit < CHAR_BIT; ++bit) {
            crc <<= 1;
            // The polynomial includes the x^24 term, so the XOR also clears the overflow bit. Byte
            // 1 overflows only at the eighth shift and gives 0x864CFB.
            crc ^= crc & kOverflowBit ? kPolynomial : 0;
        }
        table[byte] = crc;
    }
    return table;
}();

} // namespace

VXHashPtr Crc24Hash::create()
{
    return vxMake<Crc24Hash>();
}

Crc24Hash::Crc24Hash()
    : Checksum({.algorithm = VX_HASH_ALG_CRC24,
                .size = 3,
                .initialValue = kInitialValue,
                .badValueCondition = "!pHash || len != 3"})
{}

VXUINT32 Crc24Hash::advance(VXUINT32 value, VXBytes bytes) const
{
    // Bits above the 24th may pile up here, as the index takes only bits 16 to 23. One cut at the
    // end removes them.
    for (const VXBYTE byte : bytes)
        value = value << CHAR_BIT ^ kTable[static_cast<VXBYTE>(value >> kTopByteShift ^ byte)];
    return value % kOverflowBit;
}
