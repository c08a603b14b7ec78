#include "streams/LineStream.h"

#include "streams/ByteSpans.h"
#include "streams/TextScan.h"
#include "streams/encoding/SixBitAlphabet.h"

namespace {

constexpr VXUINT32 kDefaultBufferSize = 4096;

/// Overwrites trailing spaces and tabs with NULs, and returns what is left.
VXMutableBytes trim(VXMutableBytes line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        line.back() = 0;
        line = line.first(line.size() - 1);
    }
    return line;
}

bool isBase64(VXBytes line)
{
    const SixBitAlphabet& alphabet = SixBitAlphabet::of(VX_ENCODE_BASE64);
    return std::ranges::all_of(
        line, [&](char c) { return c == kBase64Padding || alphabet.valueOf(c) < SixBitAlphabet::kSize; });
}

} // namespace

VXStreamPtr vxCreateLineStream(VXStream* stream, VXUINT32 flags)
{
    return LineStream::create(stream, flags, kDefaultBufferSize);
}

VXStreamPtr LineStream::create(VXStream* stream, VXUINT32 flags, VXUINT32 bufferSize)
{
    VX_RAISE_IF(!stream || bufferSize == 0, VX_E_INVALID_PARAMETER, "pStream == __null || bufferSize == 0");
    return vxMake<LineStream>(stream, flags, bufferSize);
}

LineStream::LineStream(VXStream* stream, VXUINT32 flags, VXUINT32 bufferSize)
    : VXInterface(stream), m_flags(flags), m_awaitingBlank(flags & VX_LINE_BLANK_BEFORE_BASE64)
{
    m_input.allocate(bufferSize);
}

VXUINT32 LineStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!buffer || !size, VX_E_INVALID_PARAMETER, "!pBuffer || !len");
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);

    VXMutableBytes wanted = mutableBytes(buffer, size);
    if (!m_held.empty())
        return moveBytes(m_held, wanted);

    VXBytes line;
    do {
        line = collectLine(wanted);
        if (holdBack(line)) {
            wanted.front() = 0;
            return 0;
        }
    } while (line.empty() && (m_flags & VX_LINE_SKIP_EMPTY) && !m_ended);
    return size32(line);
}

bool LineStream::hasInput()
{
    if (m_unread.empty()) {
        m_unread = m_input.bytes().first(m_pStream->read(m_input.data(), m_input.size()));
        m_ended = m_unread.empty();
    }
    return !m_unread.empty();
}

VXMutableBytes LineStream::collectLine(VXMutableBytes buffer)
{
    VXMutableBytes room = buffer;
    while (hasInput()) {
        VXBytes text = m_unread.first(std::min(m_unread.size(), room.size()));
        text = text.first(lengthOfLine(text));
        m_unread = m_unread.subspan(moveBytes(text, room));
        if (room.empty())
            return buffer;
        if (!m_unread.empty()) {
            skipLineEnd();
            break;
        }
    }
    room.front() = 0;
    const VXMutableBytes line = buffer.first(buffer.size() - room.size());
    return m_flags & VX_LINE_TRIM ? trim(line) : line;
}

void LineStream::skipLineEnd()
{
    const bool carriageReturn = m_unread.front() == '\r';
    m_unread = m_unread.subspan(1);
    if (carriageReturn && hasInput() && m_unread.front() == '\n')
        m_unread = m_unread.subspan(1);
}

bool LineStream::holdBack(VXBytes line)
{
    if (!m_awaitingBlank || !isBase64(line))
        return false;
    m_awaitingBlank = false;
    m_heldLine.appendData(line);
    m_held = m_heldLine.bytes();
    return !line.empty();
}

VXUINT32 LineStream::write(const void*, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_WRITE);
}

VXUINT64 LineStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    VXStream& below = inner();
    VX_RAISE_IF(offset > 0, VX_E_INVALID_PARAMETER);

    if (origin == VX_SEEK_DIR_CURRENT)
        return below.tell() - m_unread.size();
    if (origin != VX_SEEK_DIR_BEGIN)
        return 0;

    const VXUINT64 position = below.seek(offset, origin, segment);
    m_unread = m_held = {};
    m_ended = false;
    return position;
}

VXUINT32 LineStream::getStat(VXStat* stat)
{
    const VXUINT32 flags =
        inner().getStat(stat) & ~(VX_STREAM_WRITE | VX_STREAM_SEEK | VX_STREAM_SEGMENTED | VX_STREAM_SHARED);
    if (!m_unread.empty() || !m_held.empty())
        return flags & ~VX_STREAM_EOF;
    return m_ended ? flags | VX_STREAM_EOF : flags;
}
