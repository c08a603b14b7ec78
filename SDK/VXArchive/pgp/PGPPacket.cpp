/*
 * Reads and writes the framing of OpenPGP packets: the tag byte, the length forms and bodies cut
 * into partial pieces. Header parsing is written once as templates over a "next byte" source, so
 * that streams and buffers share it. The header that it yields starts a PGPBodyReader, which
 * crosses piece borders unseen by its caller; the body has to be read to its end before the next
 * header can be read from the same stream. PGPBodyWriter does the reverse, sending full pieces as
 * data arrive and the last one at close.
 */
#include "pgp/PGPPacket.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

#include <algorithm>

namespace {

constexpr VXBYTE kNewFormatBit = 0x40;
constexpr VXBYTE kNewTagMask = 0x3F;
/// An old-format header keeps its tag in bits 2 to 5 and the size of its length field in bits 0 and 1.
constexpr unsigned kOldTagShift = 2;
constexpr VXBYTE kOldTagMask = 0x0F;
constexpr VXBYTE kOldLengthTypeMask = 0x03;
constexpr unsigned kOldLengthToTheEnd = 3;
// The low five bits of a partial length byte are an exponent, so the marks 224 to 254 stand for
// pieces of 2^0 to 2^30 bytes.
constexpr VXBYTE kPartialExponentMask = 0x1F;
constexpr VXBYTE kTwoOctetStart = 192;
constexpr VXBYTE kPartialStart = 224;
constexpr VXBYTE kFourOctetMark = 255;
/// The pieces that the writer sends: 2^16 bytes each.
constexpr VXBYTE kPieceExponent = 16;

VXBYTE readByte(VXStream& stream, VXUINT32 cutStatus)
{
    VXBYTE byte = 0;
    VX_RAISE_IF(stream.read(&byte, 1) != 1, cutStatus, "cut packet length");
    return byte;
}

/// Gives the next byte of a stream, raising `cutStatus` where the data end.
struct StreamBytes {
    VXStream& stream;
    // A cut header counts as bad format by default. PGPBodyReader passes
    // VX_E_COMPRESS_PREMATURE_END instead, because its read treats only that status as a cut body.
    VXUINT32 cutStatus = VX_E_ARCHIVE_INVALID_FORMAT;
    VXBYTE operator()() const { return readByte(stream, cutStatus); }
};

/// Gives the next byte of a buffer; its reader raises where the data end.
struct BufferBytes {
    ByteReader& reader;
    VXBYTE operator()() const { return reader.u8(); }
};

template <class NextByte>
VXUINT64 readBigEndian(NextByte next, unsigned count)
{
    VXUINT64 value = 0;
    while (count-- > 0)
        value = value << 8 | next();
    return value;
}

struct BodyLength {
    VXUINT64 length;
    bool partial;
};

/// The length of a new-format packet, or of a piece of its body.
template <class NextByte>
BodyLength readNewLength(NextByte next)
{
    const VXBYTE first = next();
    if (first < kTwoOctetStart)
        return {first, false};
    // Two bytes cover 192 to 8383. For 193 and 8: (1 << 8) + 8 + 192 = 456.
    if (first < kPartialStart)
        return {((VXUINT64{first} - kTwoOctetStart) << 8) + next() + kTwoOctetStart, false};
    if (first == kFourOctetMark)
        return {readBigEndian(next, 4), false};
    // Only 224 to 254 get here. For 240 the masked exponent is 16, which makes a piece of 65536
    // bytes with another length after it.
    return {VXUINT64{1} << (first & kPartialExponentMask), true};
}

/// The rest of the header that begins with `first`.
template <class NextByte>
PGPPacketHeader readHeaderAfter(VXBYTE first, NextByte next)
{
    VX_RAISE_IF(!(first & PGP_PACKET_BIT), VX_E_ARCHIVE_INVALID_FORMAT, "no packet tag");
    PGPPacketHeader header;
    if (first & kNewFormatBit) {
        header.tag = first & kNewTagMask;
        const BodyLength length = readNewLength(next);
        header.length = length.length;
        header.partial = length.partial;
        return header;
    }
    // For 0x99 the shift gives 0x26 and the mask drops the packet bit, leaving tag 6; the low bits
    // are 1, so the length takes 1 << 1 = 2 bytes.
    header.tag = (first >> kOldTagShift) & kOldTagMask;
    const unsigned lengthType = first & kOldLengthTypeMask;
    header.toTheEnd = lengthType == kOldLengthToTheEnd;
    if (!header.toTheEnd)
        header.length = readBigEndian(next, 1U << lengthType);
    return header;
}

void writeNewLength(ByteWriter& out, VXUINT64 length)
{
    constexpr VXUINT64 kTwoOctetEnd = 8383;
    if (length < kTwoOctetStart) {
        out.u8(static_cast<VXBYTE>(length));
    } else if (length <= kTwoOctetEnd) {
        // The inverse of the two-byte case in readNewLength. For 1000 the rest is 808, written as
        // 3 + 192 = 195 and 40.
        const VXUINT64 rest = length - kTwoOctetStart;
        out.u8(static_cast<VXBYTE>((rest >> 8) + kTwoOctetStart)).u8(static_cast<VXBYTE>(rest));
    } else {
        out.u8(kFourOctetMark).u32be(static_cast<VXUINT32>(length));
    }
}

} // namespace

std::optional<PGPPacketHeader> vxReadPGPPacketHeader(VXStream& stream)
{
    VXBYTE first = 0;
    // Only a missing first byte is the normal end of the data; once a tag byte has been read, a
    // cut raises.
    if (stream.read(&first, 1) != 1)
        return std::nullopt;
    return readHeaderAfter(first, StreamBytes{stream});
}

PGPPacketHeader vxReadPGPPacketHeaderAfter(VXBYTE first, VXStream& stream)
{
    return readHeaderAfter(first, StreamBytes{stream});
}

std::optional<PGPPacketHeader> vxReadPGPPacketHeader(ByteReader& bytes)
{
    if (bytes.atEnd())
        return std::nullopt;
    const VXBYTE first = bytes.u8();
    return readHeaderAfter(first, BufferBytes{bytes});
}

void vxWritePGPPacket(VXStream& stream, VXBYTE tag, VXBytes body)
{
    VXBuffer bytes;
    ByteWriter out(bytes);
    // The tag is merged in unshifted, so it has to fit into the low six bits.
    out.u8(PGP_PACKET_BIT | kNewFormatBit | tag);
    writeNewLength(out, body.size());
    out.bytes(body);
    vxWriteFully(&stream, bytes);
}

PGPBodyReader::PGPBodyReader(VXStream* stream, const PGPPacketHeader& header)
    : PGPPassStream(stream, true), m_left(header.length), m_partial(header.partial), m_toTheEnd(header.toTheEnd)
{}

bool PGPBodyReader::nextPiece()
{
    // The next length is read only when more data are wanted and the current piece is used up.
    // Partial pieces hold at least one byte, so only the last piece can be empty, and false means
    // that the body is complete.
    while (m_left == 0 && m_partial) {
        const BodyLength piece = readNewLength(StreamBytes{inner(), VX_E_COMPRESS_PREMATURE_END});
        m_left = piece.length;
        m_partial = piece.partial;
    }
    return m_left > 0;
}

VXUINT32 PGPBodyReader::read(void* buffer, VXUINT32 size)
{
    // Such a body has no length to check against: the end of the stream is its end, and no cut can
    // be noticed.
    if (m_toTheEnd) {
        const VXUINT32 read = inner().read(buffer, size);
        m_position += read;
        return read;
    }
    VX_RAISE_IF(m_cut, VX_E_COMPRESS_PREMATURE_END, "cut packet body");
    VXUINT32 done = 0;
    try {
        while (done < size && nextPiece()) {
            const auto wanted = static_cast<VXUINT32>(std::min<VXUINT64>(m_left, size - done));
            const VXUINT32 read = inner().read(static_cast<VXBYTE*>(buffer) + done, wanted);
            VX_RAISE_IF(read == 0, VX_E_COMPRESS_PREMATURE_END, "cut packet body");
            done += read;
            m_left -= read;
        }
    } catch (const VXException& failure) {
        // What came before the cut is handed out first.
        if (failure.getStatus() != VX_E_COMPRESS_PREMATURE_END || done == 0)
            throw;
        // The bytes already in the buffer go out now and the next call raises. If 100 bytes are
        // promised and 60 are there, a read of 100 returns 60 and the one after it fails.
        m_cut = true;
    }
    m_position += done;
    return done;
}

VXUINT32 PGPBodyReader::getStat(VXStat* stat)
{
    const VXUINT32 flags = PGPPassStream::getStat(stat);
    // After a partial piece the end is not yet known, since another length must follow. A body
    // that runs to the end of the data never reports it here; a read of 0 bytes shows it.
    return m_left == 0 && !m_partial && !m_toTheEnd ? flags | VX_STREAM_EOF : flags & ~VX_STREAM_EOF;
}

void PGPBodyReader::skipRest()
{
    VXBYTE buffer[4096];
    while (read(buffer, sizeof buffer) > 0) {
    }
}

PGPBodyWriter::PGPBodyWriter(VXStream* stream, VXBYTE tag) : PGPPassStream(stream, false)
{
    // Goes out at construction, before any data, because the lengths that follow belong to the
    // single pieces.
    const VXBYTE header = PGP_PACKET_BIT | kNewFormatBit | tag;
    vxWriteFully(stream, &header, 1);
    m_piece.reserve(VXUINT32{1} << kPieceExponent);
}

VXUINT32 PGPBodyWriter::write(const void* data, VXUINT32 size)
{
    constexpr VXUINT32 kPieceSize = VXUINT32{1} << kPieceExponent;
    VXBytes rest = vxBytes(data, size);
    while (!rest.empty()) {
        const size_t taken = std::min<size_t>(rest.size(), kPieceSize - m_piece.size());
        m_piece.insert(m_piece.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(taken));
        rest = rest.subspan(taken);
        // A full piece is sent at once, so fewer than 65536 bytes wait here between calls. The
        // mark is 224 | 16 = 240.
        if (m_piece.size() == kPieceSize) {
            const VXBYTE mark = kPartialStart | kPieceExponent;
            vxWriteFully(&inner(), &mark, 1);
            vxWriteFully(&inner(), m_piece.data(), kPieceSize);
            m_piece.clear();
        }
    }
    m_position += size;
    return size;
}

void PGPBodyWriter::close()
{
    if (!m_pStream)
        return;
    // The body must end with a length that is not partial, even an empty one, or a reader would
    // look for another piece. After 70000 bytes, 4464 are left here, and their length is written
    // as 208 and 176.
    VXBuffer last;
    ByteWriter out(last);
    writeNewLength(out, m_piece.size());
    out.bytes(m_piece);
    vxWriteFully(m_pStream, last);
    m_piece.clear();
    FilteredStream::close();
}
