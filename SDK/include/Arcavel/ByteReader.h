#pragma once

#include <Arcavel/ByteOrder.h>
#include <Arcavel/VXException.h>

/// Reads fields from the front of bytes that cannot be trusted. Reading past their end raises the status given at
/// construction and consumes nothing. The bytes must outlive the reader; a copy of the reader looks ahead.
class ByteReader {
public:
    explicit ByteReader(VXBytes bytes, VXUINT32 overrunStatus = VX_E_INVALID_PARAMETER) noexcept
        : m_bytes(bytes), m_overrunStatus(overrunStatus)
    {}

    VXBYTE u8() { return bytes(1)[0]; }
    VXUINT16 u16le() { return integer<VXUINT16>(VX_LITTLE_ENDIAN); }
    VXUINT32 u32le() { return integer<VXUINT32>(VX_LITTLE_ENDIAN); }
    VXUINT64 u64le() { return integer<VXUINT64>(VX_LITTLE_ENDIAN); }
    VXUINT16 u16be() { return integer<VXUINT16>(VX_BIG_ENDIAN); }
    VXUINT32 u32be() { return integer<VXUINT32>(VX_BIG_ENDIAN); }
    VXUINT64 u64be() { return integer<VXUINT64>(VX_BIG_ENDIAN); }

    template <std::unsigned_integral T>
    T integer(bool littleEndian)
    {
        return vxLoad<T>(bytes(sizeof(T)).data(), littleEndian);
    }

    /// The next `count` bytes, not copied.
    VXBytes bytes(VXUINT64 count)
    {
        VX_RAISE_IF(count > remaining(), m_overrunStatus);
        const VXBytes field = m_bytes.subspan(m_position, count);
        m_position += count;
        return field;
    }
    /// The next `count` bytes, as a reader of their own.
    ByteReader sub(VXUINT64 count) { return ByteReader(bytes(count), m_overrunStatus); }
    void skip(VXUINT64 count) { bytes(count); }

    /// The unread bytes, which stay unread.
    VXBytes rest() const noexcept { return m_bytes.subspan(m_position); }
    /// Whether the unread bytes begin with this little-endian signature.
    VXBOOL startsWith(VXUINT32 signature) const noexcept
    {
        return remaining() >= sizeof signature && vxLoadUINT32(rest().data(), VX_LITTLE_ENDIAN) == signature;
    }
    std::size_t position() const noexcept { return m_position; }
    std::size_t remaining() const noexcept { return m_bytes.size() - m_position; }
    VXBOOL atEnd() const noexcept { return remaining() == 0; }

private:
    VXBytes m_bytes;
    std::size_t m_position = 0;
    VXUINT32 m_overrunStatus;
};
