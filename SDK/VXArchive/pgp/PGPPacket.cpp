#include "pgp/PGPPacket.h"

#include <Arcavel/ByteWriter.h>

#include <algorithm>

namespace {

constexpr VXBYTE kPacketBit = 0x80;
constexpr VXBYTE kNewFormatBit = 0x40;
constexpr VXBYTE kTwoOctetStart = 192;
constexpr VXBYTE kPartialStart = 224;
constexpr VXBYTE kFourOctetMark = 255;
/// The pieces that the writer sends: 2^16 bytes each.
constexpr VXBYTE kPieceExponent = 16;

VXBYTE readByte(VXStream& stream)
{
    VXBYTE byte = 0;
    VX_RAISE_IF(stream.read(&byte, 1) != 1, VX_E_ARCHIVE_INVALID_FORMAT, "cut packet length");
    return byte;
}

VXUINT64 readBigEndian(VXStream& stream, unsigned count)
{
    VXUINT64 value = 0;
    while (count-- > 0)
        value = value << 8 | readByte(stream);
    return value;
}

struct BodyLength {
    VXUINT64 length;
    bool partial;
};

/// The length of a new-format packet, or of a piece of its body.
BodyLength readNewLength(VXStream& stream)
{
    const VXBYTE first = readByte(stream);
    if (first < kTwoOctetStart)
        return {first, false};
    if (first < kPartialStart)
        return {((VXUINT64{first} - kTwoOctetStart) << 8) + readByte(stream) + kTwoOctetStart, false};
    if (first == kFourOctetMark)
        return {readBigEndian(stream, 4), false};
    return {VXUINT64{1} << (first & 0x1F), true};
}

void writeNewLength(ByteWriter& out, VXUINT64 length)
{
    constexpr VXUINT64 kTwoOctetEnd = 8383;
    if (length < kTwoOctetStart) {
        out.u8(static_cast<VXBYTE>(length));
    } else if (length <= kTwoOctetEnd) {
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
    if (stream.read(&first, 1) != 1)
        return std::nullopt;
    VX_RAISE_IF(!(first & kPacketBit), VX_E_ARCHIVE_INVALID_FORMAT, "no packet tag");

    PGPPacketHeader header;
    if (first & kNewFormatBit) {
        header.tag = first & 0x3F;
        const BodyLength length = readNewLength(stream);
        header.length = length.length;
        header.partial = length.partial;
        return header;
    }
    header.tag = (first >> 2) & 0x0F;
    const unsigned lengthType = first & 0x03;
    header.toTheEnd = lengthType == 3;
    if (!header.toTheEnd)
        header.length = readBigEndian(stream, 1U << lengthType);
    return header;
}

void vxWritePGPPacket(VXStream& stream, VXBYTE tag, VXBytes body)
{
    VXBuffer bytes;
    ByteWriter out(bytes);
    out.u8(kPacketBit | kNewFormatBit | tag);
    writeNewLength(out, body.size());
    out.bytes(body);
    vxWriteFully(&stream, bytes);
}

PGPBodyReader::PGPBodyReader(VXStream* stream, const PGPPacketHeader& header)
    : PGPPassStream(stream, true), m_left(header.length), m_partial(header.partial), m_toTheEnd(header.toTheEnd)
{}

bool PGPBodyReader::nextPiece()
{
    while (m_left == 0 && m_partial) {
        const BodyLength piece = readNewLength(inner());
        m_left = piece.length;
        m_partial = piece.partial;
    }
    return m_left > 0;
}

VXUINT32 PGPBodyReader::read(void* buffer, VXUINT32 size)
{
    if (m_toTheEnd) {
        const VXUINT32 read = inner().read(buffer, size);
        m_position += read;
        return read;
    }
    VXUINT32 done = 0;
    while (done < size && nextPiece()) {
        const auto wanted = static_cast<VXUINT32>(std::min<VXUINT64>(m_left, size - done));
        const VXUINT32 read = inner().read(static_cast<VXBYTE*>(buffer) + done, wanted);
        VX_RAISE_IF(read == 0, VX_E_ARCHIVE_INVALID_FORMAT, "cut packet body");
        done += read;
        m_left -= read;
    }
    m_position += done;
    return done;
}

VXUINT32 PGPBodyReader::getStat(VXStat* stat)
{
    const VXUINT32 flags = PGPPassStream::getStat(stat);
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
    const VXBYTE header = kPacketBit | kNewFormatBit | tag;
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
    VXBuffer last;
    ByteWriter out(last);
    writeNewLength(out, m_piece.size());
    out.bytes(m_piece);
    vxWriteFully(m_pStream, last);
    m_piece.clear();
    FilteredStream::close();
}
