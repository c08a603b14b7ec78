/*
 * Decodes text encodings while they are read. The factory pairs a decoder with its source, placing
 * a line reader between them for the encodings that are read by the line. Reads first use up the
 * last decoded batch, then ask the decoder for more until it reports the end. The decoder's end
 * check and its final verification are separate steps: the first belongs to a read that finds
 * nothing left, the second to closing.
 */
#include "streams/DecodeStream.h"

#include "streams/ByteSpans.h"
#include "streams/LineStream.h"
#include "streams/encoding/Base64Decoder.h"
#include "streams/encoding/QuotedPrintableDecoder.h"
#include "streams/encoding/UuDecoder.h"

namespace {

VXStreamPtr linesOf(VXStream* stream, VXUINT32 flags, VXUINT32 bufferSize)
{
    // A line reader passed in is used directly, since a second one on top could read ahead beyond
    // the data. The flags and the buffer size then have no effect.
    return vx_qi<LineStream>(stream) ? VXStreamPtr(stream) : LineStream::create(stream, flags, bufferSize);
}

} // namespace

VXStreamPtr vxCreateDecodeStream(VXStream* stream, VX_ENCODE_TYPE type, VXUINT32 bufferSize)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "!pStream");
    return DecodeStream::create(stream, type, bufferSize);
}

VXStreamPtr DecodeStream::create(VXStream* stream, VX_ENCODE_TYPE encoding, VXUINT32 bufferSize, bool endMarkDue)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "pStream == __null");
    VX_RAISE_IF(bufferSize == 0, VX_E_INVALID_PARAMETER);

    switch (encoding) {
    case VX_ENCODE_UU:
    case VX_ENCODE_UU_GRAVE:
    case VX_ENCODE_UU_BASE64:
    case VX_ENCODE_XX:
        return vxMake<DecodeStream>(linesOf(stream, VX_LINE_SKIP_EMPTY, bufferSize),
                                    std::make_unique<UuDecoder>(encoding, bufferSize, endMarkDue));
    case VX_ENCODE_BASE64:
    case VX_ENCODE_ARMOR:
        return vxMake<DecodeStream>(stream, std::make_unique<Base64Decoder>(encoding, bufferSize));
    case VX_ENCODE_BINHEX:
        return vxMake<DecodeStream>(linesOf(stream, VX_LINE_SKIP_EMPTY, bufferSize),
                                    std::make_unique<Base64Decoder>(encoding, bufferSize));
    case VX_ENCODE_QUOTED_PRINTABLE:
    case VX_ENCODE_Q_WORD:
        // Empty lines are part of quoted-printable text, so here they are not skipped.
        return vxMake<DecodeStream>(linesOf(stream, 0, bufferSize),
                                    std::make_unique<QuotedPrintableDecoder>(encoding, bufferSize));
    case VX_ENCODE_8BIT:
        return vxMake<DecodeStream>(linesOf(stream, 0, bufferSize), nullptr);
    default:
        vxRaise(VX_E_INVALID_PARAMETER);
    }
}

DecodeStream::DecodeStream(VXStream* source, std::unique_ptr<TextDecoder> decoder)
    : FilteredStream(source), m_decoder(std::move(decoder))
{}

DecodeStream::~DecodeStream() = default;

VXUINT32 DecodeStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!buffer || size == 0, VX_E_INVALID_PARAMETER, "pBuffer == __null || len == 0");
    VXStream& source = inner();
    const VXUINT32 count = m_decoder ? readDecoded(mutableBytes(buffer, size)) : source.read(buffer, size);
    // Waiting for a read that yields nothing lets the caller have all decoded bytes before an
    // error is raised. Only readDecoded sets m_ended, so there is a decoder here.
    if (count == 0 && m_ended)
        m_decoder->checkEnd();
    m_position += count;
    return count;
}

VXUINT32 DecodeStream::readDecoded(VXMutableBytes wanted)
{
    VXUINT32 count = moveBytes(m_unread, wanted);
    while (!wanted.empty() && !m_ended) {
        // Clearing is possible because a caller who still wants bytes has emptied m_unread, which
        // points into this string.
        m_decoded.clear();
        // The last call may report the end and still deliver bytes, so its output is handed out
        // before the loop stops. A batch may also be empty without being the end.
        m_ended = !m_decoder->decodeMore(*m_pStream, m_decoded);
        m_unread = vxBytes(m_decoded.data(), m_decoded.size());
        count += moveBytes(m_unread, wanted);
    }
    return count;
}

VXUINT32 DecodeStream::write(const void*, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_WRITE);
}

VXUINT64 DecodeStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32)
{
    VX_RAISE_IF(offset != 0 || origin != VX_SEEK_DIR_CURRENT, VX_E_STREAM_CANNOT_SEEK);
    return m_position;
}

void DecodeStream::close()
{
    // The member is emptied first, so this stream counts as closed even if the verification
    // raises. The source is released without a call to its close.
    const VXStreamPtr source = std::move(m_pStream);
    // A caller who stops before the end, or leaves decoded bytes unread, gets no verification.
    if (source && m_ended && m_unread.empty())
        m_decoder->verify(*source);
}

VXUINT32 DecodeStream::getStat(VXStat* stat)
{
    constexpr VXUINT32 kLost = VX_STREAM_WRITE | VX_STREAM_SEEK | VX_STREAM_SEGMENTED | VX_STREAM_SHARED;
    // The source may have reached its end while decoded bytes still wait here, so that flag is
    // held back until they are gone.
    return inner().getStat(stat) & ~(kLost | (m_unread.empty() ? 0 : VX_STREAM_EOF));
}
