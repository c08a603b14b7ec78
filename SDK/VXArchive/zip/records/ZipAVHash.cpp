/*
 * Computes a 16-bit sum and an exclusive or over an entry's bytes, as a hash that can be fed piece
 * by piece. The saved form is four bytes, sum first, both big-endian, and `setHashValue` accepts
 * no other length.
 */
#include "zip/records/ZipAVHash.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

VXHashPtr vxCreateZipAVHash()
{
    return ZipAVHash::create();
}

VXHashPtr ZipAVHash::create()
{
    return vxMake<ZipAVHash>();
}

void ZipAVHash::calculate(const void* pBuffer, VXUINT32 len)
{
    VX_RAISE_IF(!pBuffer && len, VX_E_INVALID_PARAMETER);
    for (const VXBYTE byte : vxBytes(pBuffer, len)) {
        // The sum wraps modulo 65536.
        m_sumValue += byte;
        m_xorValue ^= byte;
    }
}

void ZipAVHash::getHashValue(VXBuffer& value)
{
    value.release();
    ByteWriter(value).u16be(m_sumValue).u16be(m_xorValue);
}

void ZipAVHash::setHashValue(const void* value, VXUINT32 length)
{
    VX_RAISE_IF(!value || length != 2 * sizeof(VXUINT16), VX_E_INVALID_PARAMETER,
                "pHash == __null || len != 2*sizeof(VXUINT16)");
    ByteReader reader(vxBytes(value, length));
    m_sumValue = reader.u16be();
    m_xorValue = reader.u16be();
}

bool ZipAVHash::verify(VXUINT32 attributes) const
{
    constexpr unsigned kSumShift = 8;
    constexpr unsigned kXorShift = 24;
    // The low attribute byte is ignored. Bytes 01 and 02 give sum 3 and exclusive or 3, which
    // match 0x03000320.
    return m_sumValue == static_cast<VXUINT16>(attributes >> kSumShift) && m_xorValue == attributes >> kXorShift;
}
