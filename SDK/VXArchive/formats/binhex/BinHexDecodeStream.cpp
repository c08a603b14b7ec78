#include "formats/binhex/BinHexDecodeStream.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXEncoding.h>

namespace {

/// Is followed by the length of a run of the byte before it, or by 0 when it stands for itself.
constexpr VXBYTE kRunMarker = 0x90;

/// CRC-16/XMODEM.
constexpr auto kCrcTable = [] {
    constexpr unsigned kPolynomial = 0x1021;
    constexpr unsigned kTopBit = 0x8000;
    std::array<VXUINT16, 256> table{};
    for (unsigned byte = 0; byte < table.size(); ++byte) {
        unsigned crc = byte << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc << 1 ^ (crc & kTopBit ? kPolynomial : 0);
        table[byte] = static_cast<VXUINT16>(crc);
    }
    return table;
}();

} // namespace

BinHexDecodeStream::BinHexDecodeStream(VXStream* text)
    : FilteredStream(vxCreateDecodeStream(text, VX_ENCODE_BINHEX, kBufferSize))
{}

VXUINT32 BinHexDecodeStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "pBuffer == __null");
    VXUINT32 count = 0;
    for (; count < size && (m_repeat > 0 || fetchRun()); ++count, --m_repeat) {
        static_cast<LPBYTE>(buffer)[count] = m_lastByte;
        m_crc = static_cast<VXUINT16>(m_crc << 8 ^ kCrcTable[m_crc >> 8 ^ m_lastByte]);
    }
    return count;
}

VXUINT32 BinHexDecodeStream::write(const void*, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_WRITE);
}

BinHexDecodeStream::Check BinHexDecodeStream::readCheckSum()
{
    const VXUINT16 computed = m_crc;
    VXBYTE stored[sizeof computed];
    if (read(stored, sizeof stored) != sizeof stored)
        return Check::missing;
    m_crc = 0;
    return ByteReader(stored).u16be() == computed ? Check::matches : Check::differs;
}

bool BinHexDecodeStream::fetchRun()
{
    while (m_repeat == 0) {
        if (m_unread.empty())
            m_unread = {m_buffer.data(), inner().read(m_buffer.data(), kBufferSize)};
        if (m_unread.empty())
            return false;
        const VXBYTE byte = m_unread.front();
        m_unread = m_unread.subspan(1);

        const bool isCount = std::exchange(m_afterMarker, false);
        if (isCount && byte != 0) {
            m_repeat = byte - 1U;
        } else if (!isCount && byte == kRunMarker) {
            m_afterMarker = true;
        } else {
            m_lastByte = isCount ? kRunMarker : byte;
            m_repeat = 1;
        }
    }
    return true;
}
