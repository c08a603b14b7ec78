/*
 * Builds each output line in `m_line` and moves it to the text at a hard or soft break. Room is
 * checked around each byte, so that an escape is never split and a closing `=` still fits.
 * `finish` must follow the last `encode`, or the line in progress is lost.
 */
#include "streams/encoding/QuotedPrintableEncoder.h"

#include <utility>

namespace {

constexpr std::size_t kLineLimit = 76;
constexpr std::size_t kSoftBreakLength = 1;
constexpr std::size_t kEscapeLength = 3;

bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t';
}

} // namespace

void QuotedPrintableEncoder::encode(std::string_view bytes, std::string& text)
{
    for (const char byte : bytes) {
        // CR LF makes one break even when the two arrive in separate calls; a lone CR or LF makes
        // one as well.
        const bool afterCr = std::exchange(m_afterCr, byte == '\r');
        if (byte != '\r' && byte != '\n')
            appendByte(byte, text);
        else if (byte == '\r' || !afterCr)
            hardBreak(text);
    }
}

void QuotedPrintableEncoder::finish(std::string& text)
{
    // The soft break protects the blank without adding a line break to the decoded text.
    if (endsInFragileBlank())
        m_line += '=';
    if (!m_line.empty())
        endLine(text);
}

bool QuotedPrintableEncoder::isLiteral(char byte) const
{
    if (m_encoding == VX_ENCODE_8BIT)
        return !isBlank(byte);
    // The Q form reads `_` as a space.
    if (m_encoding == VX_ENCODE_Q_WORD && (byte == '?' || byte == '_'))
        return false;
    return byte >= '!' && byte <= '~' && byte != '=';
}

bool QuotedPrintableEncoder::startsBoundaryLike(char byte) const
{
    return m_encoding == VX_ENCODE_QUOTED_PRINTABLE && byte == '-' && m_line == "-";
}

bool QuotedPrintableEncoder::endsInFragileBlank() const
{
    return m_encoding != VX_ENCODE_8BIT && !m_line.empty() && isBlank(m_line.back());
}

void QuotedPrintableEncoder::appendByte(char byte, std::string& text)
{
    if (startsBoundaryLike(byte)) {
        // A line that begins with two dashes could be taken for a MIME boundary and cut the message short.
        m_line.clear();
        // The first dash is already in the line, so it is replaced: `--` becomes `=2D-`.
        appendEscape('-');
        m_line += byte;
    } else if (isLiteral(byte)) {
        m_line += byte;
    } else if (isBlank(byte) && m_encoding != VX_ENCODE_Q_WORD) {
        // Should the line end here, the blank grows into an escape.
        softBreakWithin(kEscapeLength - 1, text);
        m_line += byte;
    } else {
        softBreakWithin(kEscapeLength + kSoftBreakLength, text);
        appendEscape(byte);
    }
    softBreakWithin(kSoftBreakLength, text);
}

void QuotedPrintableEncoder::appendEscape(char byte)
{
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    // A negative `char` would give a wrong index; as a byte, 0xE9 becomes `=E9`.
    const auto value = static_cast<VXBYTE>(byte);
    m_line += {'=', kDigits[value / kDigits.size()], kDigits[value % kDigits.size()]};
}

void QuotedPrintableEncoder::softBreakWithin(std::size_t room, std::string& text)
{
    // After a literal the room is 1, so a line of 75 gets its `=` as character 76.
    if (m_line.size() + room < kLineLimit)
        return;
    m_line += '=';
    endLine(text);
}

void QuotedPrintableEncoder::hardBreak(std::string& text)
{
    if (endsInFragileBlank()) {
        const char blank = m_line.back();
        m_line.pop_back();
        appendEscape(blank);
    }
    endLine(text);
}

void QuotedPrintableEncoder::endLine(std::string& text)
{
    text.append(m_line).append(m_lineEnd);
    m_line.clear();
}
