/*
 * Computes a reflected CRC-16, low bit first, a byte at a time through a table built at compile
 * time.
 */
#include "core/Crc16Hash.h"

#include <array>
#include <climits>

namespace {

constexpr VXUINT32 kReflectedPolynomial = 0xA001;

constexpr auto kTable = [] {
    std::array<VXUINT16, UCHAR_MAX + 1> table{};
    for (VXUINT32 byte = 0; byte < table.size(); ++byte) {
        // Eight steps push the byte out at the low end. For byte 1 they give 0xA001, 0xF001 and so
        // on to 0xC0C1.
        VXUINT32 crc = byte;
        for (int bit = 0; bit < CHAR_BIT; ++bit)
            crc = crc >> 1 ^ (crc & 1 ? kReflectedPolynomial : 0);
        table[byte] = static_cast<VXUINT16>(crc);
    }
    return table;
}();

} // namespace

VXHashPtr Crc16Hash::create(VXUINT16 hashAlg)
{
    VX_RAISE_IF(hashAlg != VX_HASH_ALG_CRC16_LHA, VX_E_INVALID_PARAMETER);
    return vxMake<Crc16Hash>();
}

Crc16Hash::Crc16Hash()
    : Checksum({.algorithm = VX_HASH_ALG_CRC16_LHA,
                .size = 2,
                .initialValue = 0,
                .badValueCondition = "!pHash || len != sizeof(VXUINT16)"})
{}

VXUINT32 Crc16Hash::advance(VXUINT32 value, VXBytes bytes) const
{
    // The low byte selects the entry and the high byte moves down, so the value never exceeds 16
    // bits.
    for (const VXBYTE byte : bytes)
        value = value >> CHAR_BIT ^ kTable[static_cast<VXBYTE>(value ^ byte)];
    return value;
}
