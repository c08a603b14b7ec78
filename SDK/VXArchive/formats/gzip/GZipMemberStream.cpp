#include "formats/gzip/GZipMemberStream.h"

#include "compress/BXLExtractStream.h"
#include "core/Crc32.h"
#include "formats/gzip/GZipArchiveItem.h"
#include "streams/BufferWindowStream.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXArchiveFormats.h>

namespace {

constexpr VXUINT32 kWindowSize = 2 * VX_COMPRESS_BUFFER_SIZE;

} // namespace

VXStreamPtr vxOpenGZipContent(VXSession*, VXStream* file)
{
    if (vxMake<GZipArchiveItem>()->readHeader(file) != VX_S_OK)
        return {};
    return GZipMemberStream::create(file);
}

VXUINT32 GZipMemberStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    for (; size > 0 && m_state == State::inMember; m_state = nextMember()) {
        if (const VXUINT32 count = m_inflater->read(buffer, size); count > 0) {
            m_crc = vxcrc32(static_cast<LPCBYTE>(buffer), count, m_crc);
            m_normalBytes += count;
            return count;
        }
    }
    VX_RAISE_IF(m_state == State::damaged, VX_E_ARCHIVE_CHECKSUM);
    return 0;
}

void GZipMemberStream::algorithmStart()
{
    m_window = BufferWindowStream::create(m_pStream, kWindowSize);
    m_inflater = BXLExtractStream::create(m_window, VX_COMPRESS_METHOD_DEFLATE, VX_COMPRESS_BUFFER_SIZE);
    m_crc = VX_CRC32_INITIAL;
    m_state = State::inMember;
}

void GZipMemberStream::algorithmEnd()
{
    m_inflater.release();
    m_window.release();
}

GZipMemberStream::State GZipMemberStream::nextMember()
{
    m_compressBytes += m_inflater->getCompressBytes();

    // The trailer, and the first bytes of the header that may follow it.
    VXBYTE bytes[GZipArchiveItem::kTrailerSize + sizeof GZipArchiveItem::kMagic];
    ByteReader trailer(vxBytes(bytes, vxReadFully(m_window, bytes, sizeof bytes)));
    const bool mayGoOn = trailer.remaining() == sizeof bytes;
    if (trailer.remaining() < sizeof m_crc || trailer.u32le() != ~m_crc)
        return State::damaged;
    if (!mayGoOn)
        return State::ended;
    trailer.skip(sizeof(VXUINT32));
    if (trailer.u16le() != GZipArchiveItem::kMagic)
        return State::ended;

    m_window->seek(-VXINT64{sizeof GZipArchiveItem::kMagic}, VX_SEEK_DIR_CURRENT);
    if (vxMake<GZipArchiveItem>()->readHeader(m_window) != VX_S_OK)
        return State::damaged;
    m_inflater->reset(m_window, kNoLevel, 0);
    m_crc = VX_CRC32_INITIAL;
    return State::inMember;
}
