/*
 * Rebuilds lines from pieces and decodes them as they arrive; `m_line` carries an unfinished
 * escape from one piece to the next.
 */
#include "streams/encoding/QuotedPrintableDecoder.h"

#include <charconv>

namespace {

constexpr std::size_t kEscapeLength = 3;
constexpr int kHexadecimal = 16;

/// 0 for a character that is no hexadecimal digit.
int digitValue(char digit)
{
    int value = 0;
    // On failure `from_chars` leaves the value at 0.
    std::from_chars(&digit, &digit + 1, value, kHexadecimal);
    return value;
}

} // namespace

bool QuotedPrintableDecoder::decodeMore(VXStream& source, std::string& bytes)
{
    const std::string_view piece = readPiece(source);
    m_line += piece;
    decodeLine(bytes);
    if (piece.size() == pieceSize())
        return true; // The line goes on in the next piece.

    const bool more = !(source.getStat(nullptr) & VX_STREAM_EOF);
    // After decoding, a lone `=` is a soft break and joins two lines. Another cut escape, such as
    // `=4`, is copied as it stands.
    const bool softBreak = m_line == "=";
    if (!softBreak)
        bytes.append(m_line).append(more ? "\n" : "");
    m_line.clear();
    return more;
}

void QuotedPrintableDecoder::decodeLine(std::string& bytes)
{
    std::string_view rest = m_line;
    while (!rest.empty()) {
        if (rest.front() != '=') {
            bytes += m_underscoreIsSpace && rest.front() == '_' ? ' ' : rest.front();
            rest.remove_prefix(1);
        } else if (rest.size() >= kEscapeLength) {
            // `=3D` gives 3 * 16 + 13 = 61, an equals sign.
            bytes += static_cast<char>(digitValue(rest[1]) * kHexadecimal + digitValue(rest[2]));
            rest.remove_prefix(kEscapeLength);
        } else {
            break;
        }
    }
    // With pieces of 4, `ab=4` leaves `=4` here, and a following `1` completes it to `A`.
    m_line.erase(0, m_line.size() - rest.size());
}
