/*
 * Decodes text piece by piece through a SixBitCollector and, for the armour, checks the result
 * against the stored checksum. `m_text` keeps what follows the data, so `verify` goes on where
 * `decodeMore` returned false.
 */
#include "streams/encoding/Base64Decoder.h"

#include "core/Crc24Hash.h"

Base64Decoder::Base64Decoder(VX_ENCODE_TYPE encoding, VXUINT32 pieceSize)
    : TextDecoder(pieceSize), m_alphabet(SixBitAlphabet::of(encoding)), m_collector(m_alphabet)
{
    if (encoding == VX_ENCODE_ARMOR)
        m_checksum = Crc24Hash::create();
}

bool Base64Decoder::decodeMore(VXStream& source, std::string& bytes)
{
    const std::size_t start = bytes.size();
    const bool more = decodePiece(source, bytes, false);
    // Only the bytes added by this call are hashed; `bytes` may already hold others.
    if (m_checksum)
        m_checksum->calculate(bytes.data() + start, static_cast<VXUINT32>(bytes.size() - start));
    return more;
}

bool Base64Decoder::decodePiece(VXStream& source, std::string& bytes, bool skipPadding)
{
    if (m_text.empty())
        m_text = readPiece(source);
    if (m_text.empty())
        return false;

    while (!(m_text = m_collector.collect(m_text, bytes)).empty()) {
        const char character = m_text.front();
        // The character that ends the data stays at the front of `m_text`, where `verify` finds
        // it.
        if (m_alphabet.valueOf(character) != SixBitAlphabet::kWhiteSpace &&
            !(skipPadding && character == kBase64Padding))
            return false;
        m_text.remove_prefix(1);
    }
    return true;
}

void Base64Decoder::verify(VXStream& source)
{
    if (!m_checksum)
        return;

    VXBuffer computed;
    m_checksum->getHashValue(computed);

    // The checksum line begins with the same character that pads the data.
    std::string stored;
    // Data of 2 bytes take 3 characters, or 18 bits; the 2 left over would shift every bit of the
    // checksum.
    m_collector.dropSpareBits();
    while (stored.size() < computed.size() && decodePiece(source, stored, true)) {
    }
    VX_RAISE_IF(stored.size() < computed.size(), VX_E_ARCHIVE_CHECKSUM, "len != 3");
    VX_RAISE_IF(!stored.starts_with({computed.chars(), computed.size()}), VX_E_ARCHIVE_CHECKSUM,
                "hash[0] != data[0] || hash[1] != data[1] || hash[2] != data[2]");
}
