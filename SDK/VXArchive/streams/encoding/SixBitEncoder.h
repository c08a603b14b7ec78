#pragma once

#include "streams/encoding/SixBitAlphabet.h"
#include "streams/encoding/TextEncoder.h"

#include <Arcavel/VXHash.h>

/// Writes the uuencode family, Base64 and the OpenPGP armour.
class SixBitEncoder final : public TextEncoder {
public:
    /// `lineEnd` must outlive the encoder.
    SixBitEncoder(VX_ENCODE_TYPE encoding, std::string_view lineEnd);

    void encode(std::string_view bytes, std::string& text) override;
    void finish(std::string& text) override;

private:
    void appendLine(std::string_view bytes, std::string& text) const;

    const SixBitAlphabet& m_alphabet;
    std::string_view m_lineEnd;
    bool m_hasLengthCharacter;
    bool m_isBase64;
    std::size_t m_bytesPerLine;
    std::string m_pending; ///< Less than a line of bytes.
    VXHashPtr m_checksum;  ///< Only for the armour.
};
