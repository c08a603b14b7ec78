#pragma once

#include "streams/encoding/TextEncoder.h"

#include <Arcavel/VXEncoding.h>

/// Writes quoted-printable text (RFC 2045), its stricter Q form (RFC 2047), and 8-bit text broken in the same way.
class QuotedPrintableEncoder final : public TextEncoder {
public:
    /// `lineEnd` must outlive the encoder.
    QuotedPrintableEncoder(VX_ENCODE_TYPE encoding, std::string_view lineEnd) : m_encoding(encoding), m_lineEnd(lineEnd)
    {}

    void encode(std::string_view bytes, std::string& text) override;
    void finish(std::string& text) override;

private:
    bool isLiteral(char byte) const;
    /// Whether `byte` is the second dash at the start of a line.
    bool startsBoundaryLike(char byte) const;
    /// Whether the line ends in white space, which mail transport would strip.
    bool endsInFragileBlank() const;
    void appendByte(char byte, std::string& text);
    void appendEscape(char byte);
    /// Breaks the line unless more than `room` characters are left in it.
    void softBreakWithin(std::size_t room, std::string& text);
    void hardBreak(std::string& text);
    void endLine(std::string& text);

    VX_ENCODE_TYPE m_encoding;
    std::string_view m_lineEnd;
    std::string m_line;
    bool m_afterCr = false;
};
