/*
 * Parses length-prefixed records out of the written bytes and passes their content on to the
 * target, with a line end between one record and the next. The parser's state lives in members, so
 * a length field or a record may be spread over several writes. Reading is refused.
 */
#include "zip/read/ZipRecordLenStream.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

std::string_view lineEndOf(VX_EOL mode)
{
    constexpr std::string_view kByMode[] = {
        "",         // none
        "\r\n",     // DOS
        "\r",       // Mac
        "\n",       // UNIX
        "\n",       // this host
        "\x15",     // EBCDIC NL
        "\x25",     // EBCDIC LF
        "\x0D\x25", // EBCDIC CR LF
        "\x25\x0D", // EBCDIC LF CR
        "\x0D\x15", // EBCDIC CR NL
    };
    // The mode's value is the index, so the table's order must match it; a mode beyond the table
    // gives no line end.
    const auto index = static_cast<std::size_t>(mode);
    return index < std::size(kByMode) ? kByMode[index] : "";
}

} // namespace

VXStreamPtr ZipRecordLenStream::create(VXStream* target, VX_EOL mode)
{
    return vxMake<ZipRecordLenStream>(target, mode);
}

ZipRecordLenStream::ZipRecordLenStream(VXStream* target, VX_EOL mode)
    : FilteredStream(target), m_lineEnd(lineEndOf(mode))
{}

VXUINT32 ZipRecordLenStream::read(void*, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_READ);
}

VXUINT32 ZipRecordLenStream::write(const void* buffer, VXUINT32 size)
{
    VXUINT32 written = 0;
    const auto pass = [&](VXBytes bytes) {
        vxWriteFully(&inner(), bytes);
        written += bytes.size();
    };

    for (VXBytes input = vxBytes(buffer, size); !input.empty();) {
        if (m_lengthBytes < sizeof m_recordRest) {
            // The length comes lowest byte first: 05 01 00 00 gives 0x105, a record of 261 bytes.
            m_recordRest |= VXUINT32{input.front()} << (CHAR_BIT * m_lengthBytes++);
            input = input.subspan(1);
        } else if (m_recordRest == 0) {
            // The byte at hand is not consumed here: it begins the next length field, which the
            // next round reads.
            pass(vxBytes(m_lineEnd.data(), m_lineEnd.size()));
            m_lengthBytes = 0;
        } else {
            const std::size_t count = std::min<std::size_t>(input.size(), m_recordRest);
            pass(input.first(count));
            input = input.subspan(count);
            m_recordRest -= count;
        }
    }
    return written;
}
