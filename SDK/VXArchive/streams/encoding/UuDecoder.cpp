#include "streams/encoding/UuDecoder.h"

#include "streams/encoding/SixBitCollector.h"

#include <algorithm>
#include <climits>

namespace {

std::string_view withoutTrailing(std::string_view text, std::string_view characters)
{
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

/// Of a line cut short, only whole groups are sure: a part of one would make bytes that were never there.
std::string_view wholeGroupsOf(std::string_view characters)
{
    return characters.substr(0, characters.size() - characters.size() % kCharactersPerGroup);
}

} // namespace

bool UuDecoder::decodeMore(VXStream& source, std::string& bytes)
{
    const std::string_view line = readPiece(source);
    if (line.starts_with("begin "))
        return true;
    m_endMarked = !line.empty() && isTerminator(line);
    if (line.empty() || m_endMarked)
        return false;

    // Text that is no data ends the data, but only an end mark ends them whole.
    const std::optional<DataLine> data = parseDataLine(line);
    if (!data)
        return false;
    SixBitCollector(m_alphabet).collect(data->characters, bytes);
    bytes.resize(std::min(bytes.size(), data->byteCount));
    m_endMarked = data->isEndMark;
    return data->isWhole && !m_endMarked;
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

bool UuDecoder::isOfAlphabet(std::string_view characters) const
{
    return std::ranges::all_of(characters, [this](char c) { return m_alphabet.valueOf(c) < SixBitAlphabet::kSize; });
}

std::optional<UuDecoder::DataLine> UuDecoder::parseDataLine(std::string_view line)
{
    const std::string_view trimmed = withoutTrailing(line, " \t");
    if (m_encoding == VX_ENCODE_UU_BASE64 && m_isFirstLine) {
        // Standard "begin-base64" lines are whole groups, and a length character makes one character more: the first
        // line tells which form the text has.
        const VXBYTE length = m_alphabet.valueOf(line.front());
        const std::size_t groups = (length + kBytesPerGroup - 1) / kBytesPerGroup;
        m_hasLengths = length < SixBitAlphabet::kSize && trimmed.size() == 1 + groups * kCharactersPerGroup;
        m_isFirstLine = false;
    }
    if (m_encoding == VX_ENCODE_UU_BASE64 && !m_hasLengths) {
        const std::string_view characters = withoutTrailing(trimmed, std::string_view(&kBase64Padding, 1));
        if (!isOfAlphabet(characters))
            return std::nullopt;
        const bool isWhole = trimmed.size() % kCharactersPerGroup == 0;
        const std::string_view kept = isWhole ? characters : wholeGroupsOf(characters);
        return DataLine{kept, kept.size() * kBitsPerCharacter / CHAR_BIT, isWhole, false};
    }

    const VXBYTE length = m_alphabet.valueOf(line.front());
    const std::size_t promised = promisedCharacters(line.front());
    const std::string_view characters = line.substr(1, promised);
    if (length >= SixBitAlphabet::kSize || !isOfAlphabet(characters))
        return std::nullopt;
    if (characters.size() < promised) {
        const std::string_view kept = wholeGroupsOf(characters);
        return DataLine{kept, kept.size() / kCharactersPerGroup * kBytesPerGroup, false, false};
    }
    // Characters after those that the length asks for, a checksum for one, are no data.
    return DataLine{characters, length, true, length == 0};
}
