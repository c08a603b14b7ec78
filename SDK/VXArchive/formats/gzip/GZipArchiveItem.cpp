#include "formats/gzip/GZipArchiveItem.h"

#include "core/Crc32.h"
#include "engine/single/SingleFileItem.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXStream.h>

#include <algorithm>
#include <optional>

namespace {

constexpr VXUINT32 kFixedHeaderSize = 10;
constexpr VXUINT32 kHeaderCrcSize = 2;
/// As long as a ZIP entry's name may be, more than any path that can be made.
constexpr size_t kMaxNameSize = 0xFFFF;
constexpr VXUINT32 kSkipStep = 256;

enum HeaderFlag : VXBYTE {
    FTEXT = 0x01,
    FHCRC = 0x02,
    FEXTRA = 0x04,
    FNAME = 0x08,
    FCOMMENT = 0x10,
};
/// Bits that no writer may set. A member that has them means something that this reader does not know, such as the
/// encryption that one old writer marked with the first of them, and is refused as gzip itself refuses it.
constexpr VXBYTE kReservedFlags = 0xE0;

/// The size in the last trailer is that of the last member, modulo 4 GiB. Deflate adds at most 2 percent, so a size
/// that is much smaller than the compressed data cannot be the whole.
bool isPlausibleSize(VXUINT64 size, VXUINT64 compressSize)
{
    constexpr VXUINT64 kMaxOverheadOfTinyData = 10;
    constexpr VXUINT64 kWhole = 100;
    constexpr VXUINT64 kMaxGrowth = 2; ///< Percent.
    return compressSize <= kMaxOverheadOfTinyData || compressSize * kWhole <= size * (kWhole + kMaxGrowth);
}

} // namespace

/// Reads a member's header field by field, and keeps the CRC-32 of every byte read for the header's own check.
class GZipArchiveItem::HeaderReader {
public:
    explicit HeaderReader(VXStream* stream) : m_stream(stream) {}

    bool read(VXBYTE* bytes, VXUINT32 count)
    {
        const VXUINT32 read = vxReadFully(m_stream, bytes, count);
        m_crc = vxcrc32(bytes, read, m_crc);
        return read == count;
    }

    bool skip(VXUINT32 count)
    {
        VXBYTE bytes[kSkipStep];
        for (VXUINT32 step = 0; count > 0; count -= step) {
            step = std::min<VXUINT32>(count, sizeof bytes);
            if (!read(bytes, step))
                return false;
        }
        return true;
    }

    /// Reads a whole terminated text, which is kept when it is no longer than `limit` bytes: a part of a name would be
    /// another name. Nothing when the stream ends first.
    std::optional<std::string> text(size_t limit)
    {
        std::string text;
        bool tooLong = false;
        for (VXBYTE byte = 0; read(&byte, 1);) {
            if (byte == '\0')
                return tooLong ? std::string() : text;
            tooLong = tooLong || text.size() == limit;
            if (!tooLong)
                text += static_cast<char>(byte);
        }
        return std::nullopt;
    }

    /// The low half of the CRC-32 of the bytes read so far, which is what a header stores.
    VXUINT16 crc() const { return static_cast<VXUINT16>(~m_crc); }

private:
    VXStream* m_stream;
    VXUINT32 m_crc = VX_CRC32_INITIAL;
};

GZipArchiveItem::GZipArchiveItem() : m_usageMask(BaseArchiveItem::getUsageMask())
{
    m_flags |= VX_ITEM_FLAG_COMPRESS;
}

VXUINT32 GZipArchiveItem::readHeader(VXStream* stream)
{
    HeaderReader reader(stream);
    VXBYTE fixed[kFixedHeaderSize];
    ByteReader header(fixed);
    if (!reader.read(fixed, sizeof fixed) || header.u16le() != kMagic)
        return VX_E_GZIP_HEADER;
    if (header.u8() != VX_COMPRESS_METHOD_DEFLATE)
        return VX_E_GZIP_UNSUPPORTED_METHOD;

    const VXBYTE flags = header.u8();
    if (flags & kReservedFlags)
        return VX_E_GZIP_HEADER;
    setFlags(flags & FTEXT ? VX_ITEM_FLAG_TEXT : 0, 0);
    if (const auto time = static_cast<VXINT32>(header.u32le()); time > 0)
        m_date = static_cast<VXUINT64>(time);
    if (!readOptionalFields(reader, flags))
        return VX_E_GZIP_HEADER;

    setStreamPosition(stream->tell(), stream->getSegment(), VX_ITEM_POSITION_DATA);
    forgetTrailer();
    return VX_S_OK;
}

bool GZipArchiveItem::readOptionalFields(HeaderReader& reader, VXBYTE flags)
{
    if (flags & FEXTRA) {
        VXBYTE size[2];
        if (!reader.read(size, sizeof size) || !reader.skip(ByteReader(size).u16le()))
            return false;
    }
    if (flags & FNAME) {
        const auto name = reader.text(kMaxNameSize);
        if (!name)
            return false;
        m_name = vxTrimStoredName(VXString(*name));
    }
    if ((flags & FCOMMENT) && !reader.text(0))
        return false;
    if (!(flags & FHCRC))
        return true;
    const VXUINT16 computed = reader.crc();
    VXBYTE stored[kHeaderCrcSize];
    return reader.read(stored, sizeof stored) && ByteReader(stored).u16le() == computed;
}

void GZipArchiveItem::describeFromFile(VXStream* stream)
{
    const VXStat file = vxStatOfArchiveFile(stream);
    setAttributes(file.getAttributes());
    if (m_date.isEmpty())
        file.getDate(m_date, VX_DATE_MODIFY);
    if (m_name.isEmpty())
        m_name = vxDeriveItemName(file.getName(), {L".gz", L".gzip"}, {L".tgz"});

    if (!file.has(VX_STAT_SIZE))
        m_usageMask &= ~VX_ITEM_USAGE_COMPRESS_SIZE;
    if (file.getSize() > m_streamOffset + kTrailerSize) {
        m_compressSize = file.getSize() - m_streamOffset - kTrailerSize;
        if (stream->getStat() & VX_STREAM_SEEK)
            readTrailer(stream, file.getSize());
    }
}

void GZipArchiveItem::readTrailer(VXStream* stream, VXUINT64 fileSize)
{
    VXBYTE bytes[kTrailerSize];
    stream->seek(static_cast<VXINT64>(fileSize - kTrailerSize), VX_SEEK_DIR_BEGIN);
    if (vxReadFully(stream, bytes, sizeof bytes) == sizeof bytes) {
        ByteReader trailer(bytes);
        const VXUINT32 crc = trailer.u32le();
        if (const VXUINT32 size = trailer.u32le(); isPlausibleSize(size, m_compressSize)) {
            m_size = size;
            setCheckSum(crc);
            m_usageMask |= VX_STAT_SIZE;
        }
    }
    stream->seek(static_cast<VXINT64>(m_streamOffset), VX_SEEK_DIR_BEGIN);
}

void GZipArchiveItem::writeHeader(VXStream* stream)
{
    constexpr VXBYTE kNoExtraFlags = 0;
    constexpr VXBYTE kSystemFat = 0;
    const std::string name = vxNarrow(m_name);

    VXBuffer bytes;
    ByteWriter header(bytes);
    header.u16le(kMagic).u8(VX_COMPRESS_METHOD_DEFLATE);
    header.u8((hasFlag(VX_ITEM_FLAG_TEXT) ? FTEXT : 0) | (name.empty() ? 0 : FNAME));
    // MTIME holds unsigned seconds and 0 for none: a date before 1970 is left out rather than wrapped into 2096.
    const VXINT64 seconds = m_date.getStdTime64();
    header.u32le(seconds < 0 || seconds > VXUINT32_MAX ? 0 : static_cast<VXUINT32>(seconds));
    header.u8(kNoExtraFlags).u8(kSystemFat);
    if (!name.empty())
        header.bytes(vxBytes(name.c_str(), name.size() + 1));
    vxWriteFully(stream, bytes);
    setStreamPosition(stream->tell(), stream->getSegment(), VX_ITEM_POSITION_DATA);
}

void GZipArchiveItem::writeTrailer(VXStream* stream)
{
    m_compressSize = stream->tell() - m_streamOffset;
    VXBuffer bytes;
    ByteWriter(bytes).u32le(m_crc).u32le(static_cast<VXUINT32>(m_size));
    vxWriteFully(stream, bytes);
}

void GZipArchiveItem::setCheckSum(VXUINT32 crc)
{
    m_crc = crc;
    m_usageMask |= VX_ITEM_USAGE_CHECKSUM;
}

void GZipArchiveItem::setOptions(VXItemOptions* options)
{
    VX_RAISE_IF(!options, VX_E_INVALID_PARAMETER, "pOptions == __null");
    setFlags(options->getContentType() == VX_CONTENT_TEXT ? VX_ITEM_FLAG_TEXT : 0, VX_ITEM_FLAG_TEXT);
}
