#include "certs/database/DatabaseSchema.h"

#include "core/Unicode.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXEncoding.h>

#include <algorithm>

namespace {

std::vector<VXUINT32> readCharacters(VXBytes bytes, bool littleEndian)
{
    std::vector<VXUINT32> characters;
    for (ByteReader reader(bytes); reader.remaining() >= sizeof(VXUINT32);)
        characters.push_back(reader.integer<VXUINT32>(littleEndian));
    characters.erase(std::ranges::find(characters, 0), characters.end());
    return characters;
}

VXUINT32 highestOf(const std::vector<VXUINT32>& characters)
{
    return characters.empty() ? 0 : std::ranges::max(characters);
}

} // namespace

VXBuffer vxEncodeCertID(const CertificateID& id)
{
    VXBuffer column;
    ByteWriter(column).u32le(id.issuer.size()).bytes(id.issuer).u32le(id.serial.size()).bytes(id.serial);
    return column;
}

std::string vxEncodeFriendlyName(const VXString& name)
{
    if (name.isEmpty())
        return {};
    VXBuffer characters;
    ByteWriter writer(characters);
    for (const VXCHAR character : name.view())
        writer.u32be(character);
    writer.u32be(0);
    VXBuffer text;
    vxBase64Encode(text, characters.data(), characters.size());
    return text.chars();
}

VXString vxDecodeFriendlyName(VXBytes column)
{
    if (column.empty())
        return {};
    VXBuffer bytes;
    bytes.resize(
        vxBase64Decode(bytes, reinterpret_cast<const char*>(column.data()), static_cast<VXUINT32>(column.size())));
    const std::vector<VXUINT32> characters = std::ranges::min(
        {readCharacters(bytes, VX_BIG_ENDIAN), readCharacters(bytes, VX_LITTLE_ENDIAN)}, {}, highestOf);
    if (highestOf(characters) > unicode::kLastCharacter)
        return {};
    return VXString(std::wstring(characters.begin(), characters.end()));
}
