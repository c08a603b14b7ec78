#pragma once

#include "streams/encoding/SixBitCollector.h"
#include "streams/encoding/TextDecoder.h"

#include <Arcavel/VXHash.h>

/// Reads the encodings whose lines mean nothing: Base64, the OpenPGP armour and BinHex. White space is skipped, and
/// any other character outside the alphabet ends the data.
class Base64Decoder final : public TextDecoder {
public:
    Base64Decoder(VX_ENCODE_TYPE encoding, VXUINT32 pieceSize);

    bool decodeMore(VXStream& source, std::string& bytes) override;
    /// For the armour: a wrong or missing CRC-24 line is an invalid checksum.
    void verify(VXStream& source) override;

private:
    /// Decodes up to the end of the piece; false when a character ends the data first.
    bool decodePiece(VXStream& source, std::string& bytes, bool skipPadding);

    const SixBitAlphabet& m_alphabet;
    SixBitCollector m_collector;
    std::string_view m_text; ///< What is left of the current piece.
    VXHashPtr m_checksum;    ///< Only for the armour.
};
