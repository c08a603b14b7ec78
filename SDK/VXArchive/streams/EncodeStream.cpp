#include "streams/EncodeStream.h"

#include "streams/BufferedStream.h"
#include "streams/TextScan.h"
#include "streams/encoding/QuotedPrintableEncoder.h"
#include "streams/encoding/SixBitEncoder.h"

namespace {

/// Bounds the text that one large write builds up.
constexpr std::size_t kChunkSize = 32 * 1024;

std::unique_ptr<TextEncoder> makeEncoder(VX_ENCODE_TYPE encoding, VX_EOL eol)
{
    const auto lineEndOr = [eol](VX_EOL fallback) { return lineEndOf(eol == VX_EOL_NONE ? fallback : eol); };
    switch (encoding) {
    case VX_ENCODE_UU:
    case VX_ENCODE_UU_GRAVE:
    case VX_ENCODE_UU_BASE64:
    case VX_ENCODE_XX:
        return std::make_unique<SixBitEncoder>(encoding, lineEndOr(VX_EOL_LF));
    case VX_ENCODE_BASE64:
    case VX_ENCODE_ARMOR:
        return std::make_unique<SixBitEncoder>(encoding, lineEndOf(eol));
    case VX_ENCODE_QUOTED_PRINTABLE:
    case VX_ENCODE_Q_WORD:
        return std::make_unique<QuotedPrintableEncoder>(encoding, lineEndOf(VX_EOL_CRLF));
    case VX_ENCODE_8BIT:
        return std::make_unique<QuotedPrintableEncoder>(encoding, lineEndOr(VX_EOL_CRLF));
    default:
        vxRaise(VX_E_INVALID_PARAMETER);
    }
}

} // namespace

VXStreamPtr vxCreateEncodeStream(VXStream* stream, VX_ENCODE_TYPE type, VX_EOL eol, VXUINT32 bufferSize)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "!pStream");
    return EncodeStream::create(stream, type, eol, bufferSize);
}

VXStreamPtr EncodeStream::create(VXStream* stream, VX_ENCODE_TYPE encoding, VX_EOL eol, VXUINT32 bufferSize)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "pStream == __null");
    if (bufferSize == 0)
        return vxMake<EncodeStream>(stream, encoding, eol);
    return vxMake<EncodeStream>(BufferedStream::create(stream, bufferSize), encoding, eol);
}

EncodeStream::EncodeStream(VXStream* stream, VX_ENCODE_TYPE encoding, VX_EOL eol)
    : FilteredStream(stream), m_encoding(encoding), m_eol(eol), m_encoder(makeEncoder(encoding, eol))
{}

EncodeStream::~EncodeStream()
{
    closeQuietly();
}

VXUINT32 EncodeStream::read(void*, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_READ);
}

VXUINT32 EncodeStream::write(const void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(size > 0 && !buffer, VX_E_INVALID_PARAMETER, "len > 0 && psz == __null");
    VXStream& below = inner();

    const std::string_view bytes(static_cast<const char*>(buffer), size);
    for (std::size_t done = 0; done < bytes.size(); done += kChunkSize) {
        m_text.clear();
        m_encoder->encode(bytes.substr(done, kChunkSize), m_text);
        writeText(below);
    }
    m_written += size;
    return size;
}

void EncodeStream::writeText(VXStream& below)
{
    vxWriteFully(&below, vxBytes(m_text.data(), m_text.size()));
}

VXUINT64 EncodeStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    VXStream& below = inner();
    VX_RAISE_IF(offset != 0 || origin == VX_SEEK_DIR_END, VX_E_STREAM_CANNOT_SEEK);

    if (origin == VX_SEEK_DIR_BEGIN) {
        below.seek(0, VX_SEEK_DIR_BEGIN, segment);
        m_encoder = makeEncoder(m_encoding, m_eol);
        m_written = 0;
    }
    return m_written;
}

void EncodeStream::close()
{
    // Closed first, so that the text is not finished a second time after a failure.
    const VXStreamPtr below = std::move(m_pStream);
    if (!below)
        return;
    m_text.clear();
    m_encoder->finish(m_text);
    writeText(*below);
    below->flush();
}

VXUINT32 EncodeStream::getStat(VXStat* stat)
{
    return inner().getStat(stat) &
           ~(VX_STREAM_READ | VX_STREAM_SEEK | VX_STREAM_SEGMENTED | VX_STREAM_SHARED | VX_STREAM_STORED);
}
