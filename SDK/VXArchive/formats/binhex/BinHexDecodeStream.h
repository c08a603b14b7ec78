#pragma once

#include "streams/FilteredStream.h"

#include <array>

/// The bytes of a BinHex 4.0 file: undoes the six-bit text and the run-length coding, and follows the checksums.
class BinHexDecodeStream final : public FilteredStream {
public:
    /// `text` stands behind the opening colon.
    explicit BinHexDecodeStream(VXStream* text);

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;

    enum class Check {
        matches,
        differs,
        missing
    };

    /// Reads the stored CRC that ends the header or a fork, and compares it with that of the bytes read since the last.
    Check readCheckSum();

private:
    static constexpr VXUINT32 kBufferSize = 32 * 1024;

    /// Moves on to the next byte or run; false at the end.
    bool fetchRun();

    VXUINT16 m_crc = 0;
    bool m_afterMarker = false;
    VXBYTE m_lastByte = 0;
    unsigned m_repeat = 0; ///< How many times `m_lastByte` is still to be delivered.
    VXBytes m_unread;
    std::array<VXBYTE, kBufferSize> m_buffer;
};
