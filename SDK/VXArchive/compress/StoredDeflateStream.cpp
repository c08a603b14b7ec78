#include "compress/StoredDeflateStream.h"

#include "codecs/deflate/Format.h"

#include <Arcavel/ByteWriter.h>

#include <algorithm>

namespace {

/// A stored block holds at most what its 16-bit length field can count.
constexpr std::size_t kLargestBlock = codecs::deflate::kStoredSizeMask;
constexpr VXBYTE kFinalBlockBit = 1;

} // namespace

CompressStreamPtr StoredDeflateStream::create(VXStream* stream)
{
    return start<StoredDeflateStream>(stream, kNoLevel, 0);
}

void StoredDeflateStream::algorithmStart()
{
    m_pending.clear();
    m_pending.reserve(kLargestBlock);
    m_ended = false;
}

VXUINT32 StoredDeflateStream::write(const void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    VX_RAISE_IF(!buffer && size != 0, VX_E_INVALID_PARAMETER, "!pBuffer");
    VX_RAISE_IF(m_ended, VX_E_COMPRESS_PROCESS, "the data have ended");
    const auto* bytes = static_cast<const VXBYTE*>(buffer);
    for (VXUINT32 left = size; left > 0;) {
        const auto taken = static_cast<VXUINT32>(std::min<std::size_t>(left, kLargestBlock - m_pending.size()));
        m_pending.insert(m_pending.end(), bytes, bytes + taken);
        bytes += taken;
        left -= taken;
        // A full block waits for the next byte, so that the last one can be marked final.
        if (left > 0)
            writeBlock(false);
    }
    m_normalBytes += size;
    return size;
}

void StoredDeflateStream::flush()
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    if (!m_ended)
        writeBlock(true);
    m_ended = true;
}

void StoredDeflateStream::close()
{
    if (m_pStream)
        flush();
    closeNoFlush();
}

void StoredDeflateStream::writeBlock(bool isFinal)
{
    const auto length = static_cast<VXUINT16>(m_pending.size());
    VXBuffer header;
    // Only stored blocks are written, so each header fills its byte and the data start on a byte boundary.
    ByteWriter(header)
        .u8(isFinal ? kFinalBlockBit : 0)
        .u16le(length)
        .u16le(static_cast<VXUINT16>(length ^ codecs::deflate::kStoredSizeMask));
    writeCompressed(header.base(), static_cast<VXUINT32>(header.size()));
    if (length != 0)
        writeCompressed(m_pending.data(), length);
    m_pending.clear();
}
