#pragma once

#include "streams/encoding/SixBitAlphabet.h"
#include "streams/encoding/TextDecoder.h"

#include <optional>

/// Reads the uuencode family, a line at a time, from a line reader that skips empty lines.
///
/// A terminator or a length of 0 marks the end of the data. Other text ends them too, and so does a line cut short, of
/// which the whole groups are kept; these formats have no checksum, and so either is a cut only where a mark is due.
class UuDecoder final : public TextDecoder {
public:
    /// With `endMarkDue`, data that end before a terminator or an empty data line are cut short.
    UuDecoder(VX_ENCODE_TYPE encoding, VXUINT32 pieceSize, bool endMarkDue = false)
        : TextDecoder(pieceSize), m_encoding(encoding), m_alphabet(SixBitAlphabet::of(encoding)),
          m_endMarkDue(endMarkDue)
    {}

    bool decodeMore(VXStream& source, std::string& bytes) override;
    void checkEnd() const override;

private:
    /// The characters of a data line that encode its bytes, and how many bytes those are.
    struct DataLine {
        std::string_view characters;
        std::size_t byteCount;
        bool isWhole;   ///< Otherwise the line ends before its data do.
        bool isEndMark; ///< A length of 0.
    };

    bool isTerminator(std::string_view line) const;
    /// Nothing for a line that is no data.
    std::optional<DataLine> parseDataLine(std::string_view line);
    bool isOfAlphabet(std::string_view characters) const;
    /// The number of characters that a line beginning with this length character needs after it.
    std::size_t promisedCharacters(char lengthCharacter) const;

    VX_ENCODE_TYPE m_encoding;
    const SixBitAlphabet& m_alphabet;
    bool m_endMarkDue;
    bool m_endMarked = false;
    bool m_isFirstLine = true;
    bool m_hasLengths = false; ///< Base64 lines that begin with a length character, as the uuencode forms do.
};
