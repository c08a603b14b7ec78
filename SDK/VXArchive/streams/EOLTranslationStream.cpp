/*
 * Rewrites the line ends of data on its way through, for reading or for writing. Both directions
 * share the translation: reads take it from chunks fetched from below, writes send its result
 * straight down. The first data may be tested, and a binary verdict turns translation off, so that
 * later chunks pass without being copied. Whether the last byte was a CR is remembered between
 * chunks, so a CR LF split across two of them still counts as one line end.
 */
#include "streams/EOLTranslationStream.h"

#include "streams/ByteSpans.h"
#include "streams/HashStream.h"
#include "streams/TextScan.h"

#include <utility>

namespace {

constexpr VXUINT32 kChunkSize = 32 * 1024;

// The host convention becomes LF. VX_EOL_REMOVE is accepted by name, while any other value without
// a line end of its own becomes VX_EOL_NONE and leaves the data unchanged.
VX_EOL settle(VX_EOL eol)
{
    if (eol == VX_EOL_HOST)
        return VX_EOL_LF;
    return eol == VX_EOL_REMOVE || !lineEndOf(eol).empty() ? eol : VX_EOL_NONE;
}

} // namespace

VXStreamPtr EOLTranslationStream::create(VXStream* stream, VX_EOL eol, VXUINT32 detectLen)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "!pStream");
    return vxMake<EOLTranslationStream>(stream, eol, detectLen);
}

EOLTranslationStream::EOLTranslationStream(VXStream* stream, VX_EOL eol, VXUINT32 detectLen)
    : VXInterface(stream), m_eol(settle(eol)), m_detectLen(detectLen)
{}

void EOLTranslationStream::detect(VXBytes chunk)
{
    // With a limit of 1024 and a chunk of 300, only the 300 bytes are tested. A binary verdict
    // lasts: rewinding does not bring the old convention back.
    if (!isAllText(chunk.first(std::min(size32(chunk), m_detectLen))))
        m_eol = VX_EOL_NONE;
}

VXBytes EOLTranslationStream::translate(VXBytes chunk)
{
    if (m_eol == VX_EOL_NONE || chunk.empty())
        return chunk;

    // At worst every byte becomes CR LF.
    if (m_translated.size() < 2 * chunk.size())
        m_translated.allocate(2 * size32(chunk));

    const std::string_view lineEnd = lineEndOf(m_eol);
    LPBYTE out = m_translated.data();
    while (!chunk.empty()) {
        const VXBYTE first = chunk.front();
        const bool afterCr = std::exchange(m_afterCr, first == '\r');
        if (first == '\r' || first == '\n') {
            // A CR writes the line end at once, and an LF right after it is dropped. Translated to
            // LF, CR LF gives one line end, but LF CR gives two.
            if (first == '\r' || !afterCr)
                out = std::ranges::copy(lineEnd, out).out;
            chunk = chunk.subspan(1);
        } else {
            const std::size_t length = lengthOfLine(chunk);
            out = std::ranges::copy(chunk.first(length), out).out;
            chunk = chunk.subspan(length);
        }
    }
    return {m_translated.data(), out};
}

bool EOLTranslationStream::refill()
{
    if (!m_raw)
        m_raw.allocate(kChunkSize);

    // The verdict on the data must not depend on how much of it the stream below happens to deliver at once.
    const bool testDue = isTestDue();
    const VXUINT32 count =
        testDue ? vxReadFully(&*m_pStream, m_raw.data(), kChunkSize) : m_pStream->read(m_raw.data(), kChunkSize);
    const VXBytes chunk = m_raw.bytes().first(count);
    if (testDue)
        detect(chunk);
    // The bytes are counted as they came from below, so any data at all ends the testing, even if
    // its translation is empty.
    m_position += count;
    m_unread = translate(chunk);
    // The raw count decides, because a chunk can translate to nothing without being the end, such
    // as a lone LF whose CR closed the chunk before.
    return count != 0;
}

VXUINT32 EOLTranslationStream::read(void* buffer, VXUINT32 size)
{
    VXMutableBytes wanted = mutableBytes(buffer, size);
    while (!wanted.empty() && (!m_unread.empty() || refill()))
        moveBytes(m_unread, wanted);
    return size - size32(wanted);
}

VXUINT32 EOLTranslationStream::write(const void* buffer, VXUINT32 size)
{
    VXStream& below = inner();
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "pBuffer == __null");
    // The limit keeps the doubled size of the translation buffer within 32 bits.
    VX_RAISE_IF(size >= VXUINT32_MAX / 4, VX_E_STREAM_WRITE_TOO_LARGE, "len >= (VXUINT32_MAX / 4)");

    // Only the bytes of this one write are examined; nothing is held back to gather a longer
    // sample.
    if (isTestDue()) {
        detect(vxBytes(buffer, size));
        if (auto* hashes = vx_qi<HashStream>(&below))
            hashes->setContentType(m_eol == VX_EOL_NONE ? VX_CONTENT_BINARY : VX_CONTENT_TEXT);
    }

    // A cipher below would take an empty write as the end of its data.
    const VXBytes translated = translate(vxBytes(buffer, size));
    const VXUINT32 written = translated.empty() ? 0 : below.write(translated.data(), size32(translated));
    // A first write that translates to nothing leaves the position at 0, so the next one is tested
    // as well.
    m_position += written;
    return written;
}

VXUINT64 EOLTranslationStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    VXStream& below = inner();
    VX_RAISE_IF(segment != 0 && segment != VX_SEEK_SEGMENT_CURRENT, VX_E_STREAM_CANNOT_SEEK);
    VX_RAISE_IF(offset != 0 || origin == VX_SEEK_DIR_END, VX_E_STREAM_CANNOT_SEEK);

    if (origin == VX_SEEK_DIR_BEGIN) {
        below.seek(static_cast<VXINT64>(m_startPosition), VX_SEEK_DIR_BEGIN, m_startSegment);
        m_position = 0;
        // Without this, an LF at the start would be dropped if the data read before the rewind had
        // ended in a CR.
        m_afterCr = false;
        m_unread = {};
    }
    return m_position;
}

VXStreamPtr EOLTranslationStream::clone()
{
    const VXStreamPtr below = inner().clone();
    if (!below)
        return nullptr;

    // The copy receives the convention now in force, so a binary verdict carries over.
    const auto copy = vxMake<EOLTranslationStream>(below, m_eol, m_detectLen);
    copy->m_startPosition = m_startPosition;
    copy->m_startSegment = m_startSegment;
    copy->m_position = m_position;
    copy->m_afterCr = m_afterCr;
    return copy;
}

VXUINT32 EOLTranslationStream::getStat(VXStat* stat)
{
    // The end below is hidden while translated bytes are still unread.
    return inner().getStat(stat) & ~(VX_STREAM_SEEK | VX_STREAM_SEGMENTED | (m_unread.empty() ? 0 : VX_STREAM_EOF));
}
