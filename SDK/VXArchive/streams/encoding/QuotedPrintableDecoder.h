#pragma once

#include "streams/encoding/TextDecoder.h"

#include <Arcavel/VXEncoding.h>

/// Reads quoted-printable text, or its Q form, from a line reader that keeps empty lines. Line breaks become LF.
class QuotedPrintableDecoder final : public TextDecoder {
public:
    QuotedPrintableDecoder(VX_ENCODE_TYPE encoding, VXUINT32 pieceSize)
        : TextDecoder(pieceSize), m_underscoreIsSpace(encoding == VX_ENCODE_Q_WORD)
    {}

    bool decodeMore(VXStream& source, std::string& bytes) override;

private:
    /// Decodes `m_line`, leaving in it only an escape that is cut short.
    void decodeLine(std::string& bytes);

    bool m_underscoreIsSpace;
    std::string m_line;
};
