#include "streams/encoding/UuDecoder.h"

#include "streams/encoding/SixBitCollector.h"

namespace {

std::string_view withoutTrailing(std::string_view text, std::string_view characters)
{
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

} // namespace

bool UuDecoder::decodeMore(VXStream& source, std::string& bytes)
{
    const std::string_view line = readPiece(source);
    if (line.starts_with("begin "))
        return true;
    if (line.empty())
        return false;
    m_endMarked = isTerminator(line) || m_alphabet.valueOf(line.front()) >= SixBitAlphabet::kSize;
    if (m_endMarked)
        return false;

    // Standard "begin-base64" lines are whole groups; a length character would make one character more.
    const std::string_view trimmed = withoutTrailing(line, " \t");
    if (m_encoding == VX_ENCODE_UU_BASE64 && trimmed.size() % kCharactersPerGroup == 0) {
        decodeCharacters(withoutTrailing(trimmed, "="), bytes);
        return true;
    }

    const std::size_t promised = promisedCharacters(line.front());
    VX_RAISE_IF(line.size() <= promised, VX_E_ARCHIVE_INVALID_FORMAT);
    decodeCharacters(line.substr(1, promised), bytes);
    m_endMarked = promised == 0;
    return !m_endMarked;
}

void UuDecoder::checkEnd() const
{
    // Without a checksum, the end mark is all that tells a whole file from one cut at a line's end.
    VX_RAISE_IF(m_endMarkDue && !m_endMarked, VX_E_COMPRESS_PREMATURE_END, "no end line");
}

bool UuDecoder::isTerminator(std::string_view line) const
{
    if (m_encoding == VX_ENCODE_UU_BASE64)
        return line.starts_with("====");
    // In the XX alphabet, "end" is also how a line of 42 bytes can begin.
    return line.starts_with("end") && !(m_encoding == VX_ENCODE_XX && line.size() > promisedCharacters(line.front()));
}

std::size_t UuDecoder::promisedCharacters(char lengthCharacter) const
{
    return (m_alphabet.valueOf(lengthCharacter) * kCharactersPerGroup + kBytesPerGroup - 1) / kBytesPerGroup;
}

void UuDecoder::decodeCharacters(std::string_view characters, std::string& bytes) const
{
    const std::string_view undecoded = SixBitCollector(m_alphabet).collect(characters, bytes);
    VX_RAISE_IF(!undecoded.empty(), VX_E_ARCHIVE_INVALID_FORMAT);
}
