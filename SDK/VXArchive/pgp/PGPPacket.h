#pragma once

// The packet framing of OpenPGP messages (RFC 4880, 4.2): a tag, then a length, or a body in partial pieces.

#include "streams/FilteredStream.h"

#include <optional>
#include <string_view>
#include <vector>

enum PGPPacketTag : VXBYTE {
    PGP_TAG_PUBLIC_KEY_SESSION = 1,
    PGP_TAG_SIGNATURE = 2,
    PGP_TAG_PASSPHRASE_SESSION = 3,
    PGP_TAG_ONE_PASS_SIGNATURE = 4,
    PGP_TAG_SECRET_KEY = 5,
    PGP_TAG_PUBLIC_KEY = 6,
    PGP_TAG_SECRET_SUBKEY = 7,
    PGP_TAG_COMPRESSED = 8,
    PGP_TAG_ENCRYPTED = 9,
    PGP_TAG_MARKER = 10,
    PGP_TAG_LITERAL = 11,
    PGP_TAG_USER_ID = 13,
    PGP_TAG_PUBLIC_SUBKEY = 14,
    PGP_TAG_USER_ATTRIBUTE = 17,
    PGP_TAG_PROTECTED = 18,
    PGP_TAG_MODIFICATION_CODE = 19,
};

/// The compression algorithms of a compressed data packet.
enum PGPCompression : VXBYTE {
    PGP_UNCOMPRESSED = 0,
    PGP_ZIP = 1, ///< Raw Deflate.
    PGP_ZLIB = 2,
    PGP_BZIP2 = 3,
};

/// Set in the first byte of every packet header; an armoured message begins with text instead.
inline constexpr VXBYTE PGP_PACKET_BIT = 0x80;
/// Of the passphrase session-key packets that are read and written.
inline constexpr VXBYTE PGP_PASSPHRASE_PACKET_VERSION = 4;
/// Of integrity-protected data packets.
inline constexpr VXBYTE PGP_PROTECTED_DATA_VERSION = 1;
/// The line that an armoured message begins with.
inline constexpr std::string_view PGP_ARMOUR_BEGIN_LINE = "-----BEGIN PGP MESSAGE-----";

class ByteReader;

struct PGPPacketHeader {
    VXBYTE tag = 0;
    /// The whole body, or its first piece when `partial`; unused when `toTheEnd`.
    VXUINT64 length = 0;
    bool partial = false;
    /// An old-format packet that runs to the end of the data.
    bool toTheEnd = false;
};

/// The base of the streams of a message, which data pass through once, front to back, in one direction. Their position
/// tells how far the data have come.
class PGPPassStream : public FilteredStream {
public:
    PGPPassStream(VXStream* stream, bool reads) : FilteredStream(stream), m_reads(reads) {}

    VXUINT32 read(void*, VXUINT32) override { vxRaise(VX_E_STREAM_CANNOT_READ); }
    VXUINT32 write(const void*, VXUINT32) override { vxRaise(VX_E_STREAM_CANNOT_WRITE); }
    /// Only tells the position.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32) override
    {
        VX_RAISE_IF(offset != 0 || origin != VX_SEEK_DIR_CURRENT, VX_E_STREAM_CANNOT_SEEK);
        return tell();
    }
    VXUINT64 tell() override { return m_position; }
    VXUINT32 getStat(VXStat* stat = nullptr) override
    {
        const VXUINT32 otherWay = m_reads ? VX_STREAM_WRITE : VX_STREAM_READ;
        return FilteredStream::getStat(stat) & ~(otherWay | VX_STREAM_SEEK | VX_STREAM_REWIND | VX_STREAM_RESIZE);
    }

protected:
    VXUINT64 m_position = 0;

private:
    const bool m_reads;
};

/// The next packet's header; nothing at the end of the data. Damage raises VX_E_ARCHIVE_INVALID_FORMAT.
std::optional<PGPPacketHeader> vxReadPGPPacketHeader(VXStream& stream);
/// The same from a buffer, whose reader raises where the header is cut.
std::optional<PGPPacketHeader> vxReadPGPPacketHeader(ByteReader& bytes);
/// The header of the packet that `first`, already read from `stream`, begins.
PGPPacketHeader vxReadPGPPacketHeaderAfter(VXBYTE first, VXStream& stream);

/// A packet of this tag with this body, in the new format.
void vxWritePGPPacket(VXStream& stream, VXBYTE tag, VXBytes body);

/// Reads the body of the packet whose header was just read, piece by piece; ends where the body ends. Where the data
/// end first, it hands out what came before the cut, and then raises VX_E_COMPRESS_PREMATURE_END at every read.
class PGPBodyReader final : public PGPPassStream {
public:
    PGPBodyReader(VXStream* stream, const PGPPacketHeader& header);

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

    /// Reads the rest of the body.
    void skipRest();

private:
    bool nextPiece();

    VXUINT64 m_left;
    bool m_partial;
    bool m_toTheEnd;
    bool m_cut = false;
};

/// Writes one packet of a length not known in advance: its header, then partial pieces, and at `close` the last one.
/// Does not close the stream below.
class PGPBodyWriter final : public PGPPassStream {
public:
    PGPBodyWriter(VXStream* stream, VXBYTE tag);
    ~PGPBodyWriter() override { closeQuietly(); }

    VXUINT32 write(const void* data, VXUINT32 size) override;
    /// Nothing goes down before the body is complete.
    void flush() override {}
    void close() override;

private:
    std::vector<VXBYTE> m_piece;
};
