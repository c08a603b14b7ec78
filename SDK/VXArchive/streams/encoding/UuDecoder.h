#pragma once

#include "streams/encoding/SixBitAlphabet.h"
#include "streams/encoding/TextDecoder.h"

/// Reads the uuencode family, a line at a time, from a line reader that skips empty lines.
///
/// A terminator, a length of 0 or a line that does not begin like data ends the data quietly. These formats have no
/// checksum, so a line that begins like data and then breaks off is reported as an invalid format.
class UuDecoder final : public TextDecoder {
public:
    /// With `endMarkDue`, text that ends before a terminator, an empty data line or other text cuts the data short.
    UuDecoder(VX_ENCODE_TYPE encoding, VXUINT32 pieceSize, bool endMarkDue = false)
        : TextDecoder(pieceSize), m_encoding(encoding), m_alphabet(SixBitAlphabet::of(encoding)),
          m_endMarkDue(endMarkDue)
    {}

    bool decodeMore(VXStream& source, std::string& bytes) override;
    void checkEnd() const override;

private:
    bool isTerminator(std::string_view line) const;
    /// The number of characters that a line beginning with this length character needs after it.
    std::size_t promisedCharacters(char lengthCharacter) const;
    void decodeCharacters(std::string_view characters, std::string& bytes) const;

    VX_ENCODE_TYPE m_encoding;
    const SixBitAlphabet& m_alphabet;
    bool m_endMarkDue;
    bool m_endMarked = false;
};
