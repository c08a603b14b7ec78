#pragma once

#include <Arcavel/ByteOrder.h>
#include <Arcavel/VXBuffer.h>

/// Appends the fields of a record to a buffer, which must outlive the writer. Calls can be chained.
class ByteWriter {
public:
    explicit ByteWriter(VXBuffer& target) noexcept : m_target(target) {}

    ByteWriter& u8(VXBYTE value) { return integer(value, VX_LITTLE_ENDIAN); }
    ByteWriter& u16le(VXUINT16 value) { return integer(value, VX_LITTLE_ENDIAN); }
    ByteWriter& u32le(VXUINT32 value) { return integer(value, VX_LITTLE_ENDIAN); }
    ByteWriter& u64le(VXUINT64 value) { return integer(value, VX_LITTLE_ENDIAN); }
    ByteWriter& u16be(VXUINT16 value) { return integer(value, VX_BIG_ENDIAN); }
    ByteWriter& u32be(VXUINT32 value) { return integer(value, VX_BIG_ENDIAN); }
    ByteWriter& u64be(VXUINT64 value) { return integer(value, VX_BIG_ENDIAN); }

    template <std::unsigned_integral T>
    ByteWriter& integer(T value, bool littleEndian)
    {
        vxSave(extend(sizeof value), value, littleEndian);
        return *this;
    }

    ByteWriter& bytes(VXBytes bytes)
    {
        m_target.appendData(bytes);
        return *this;
    }

    ByteWriter& zeros(VXUINT32 count)
    {
        if (count > 0)
            std::memset(extend(count), 0, count);
        return *this;
    }

    /// Appends `count` bytes for the caller to fill; the pointer is good until the next append.
    LPBYTE extend(VXUINT32 count)
    {
        m_target.resize(VXUINT64{m_target.size()} + count);
        return m_target.end() - count;
    }

    /// The size of the whole buffer.
    VXUINT32 size() const noexcept { return m_target.size(); }

private:
    VXBuffer& m_target;
};
