/*
 * Gives option objects their common steps for loading and saving: checking the outer block,
 * converting texts to and from UTF-16, and embedding one object's stored form in another's.
 */
#include "core/OptionBlob.h"

#include "core/Unicode.h"

#include <cstring>

namespace {

void writeCharacter(ByteWriter& writer, VXUINT32 character)
{
    if (character < unicode::kFirstSupplementary) {
        writer.u16le(static_cast<VXUINT16>(character));
    } else if (character <= unicode::kLastCharacter) {
        // A character above 0xFFFF takes two units: 0x1F600 becomes 0xD83D, 0xDE00.
        const auto [high, low] = unicode::splitIntoSurrogates(character);
        writer.u16le(high).u16le(low);
    } else {
        writer.u16le(static_cast<VXUINT16>(unicode::kReplacementCharacter));
    }
}

/// A surrogate without its partner is passed on as it is.
VXCHAR readCharacter(ByteReader& units)
{
    const VXUINT32 unit = units.u16le();
    // The look ahead reads from a copy of the reader, so a unit that turns out not to be a low
    // surrogate is still there for the next call.
    const bool paired = unicode::isHighSurrogate(unit) && units.remaining() >= sizeof(VXUINT16) &&
                        unicode::isLowSurrogate(ByteReader(units).u16le());
    if (!paired)
        return static_cast<VXCHAR>(unit);
    return static_cast<VXCHAR>(unicode::joinSurrogates(unit, units.u16le()));
}

} // namespace

ByteReader vxOpenBlob(const void* data, VXUINT32 size)
{
    VX_RAISE_IF(!data || size == 0, VX_E_INVALID_PARAMETER);
    return ByteReader(vxBytes(data, size));
}

VXUINT32 vxDeliverBlob(const VXBuffer& blob, void* data, VXUINT32 size)
{
    VX_RAISE_IF(!data || size < blob.size(), VX_E_INVALID_PARAMETER);
    std::memcpy(data, blob.base(), blob.size());
    return blob.size();
}

VXString vxReadBlobText(ByteReader& reader)
{
    std::wstring text;
    // The size counts bytes, so an odd last byte is left out of the text.
    for (ByteReader units = reader.sub(reader.u16le()); units.remaining() >= sizeof(VXUINT16);)
        text += readCharacter(units);
    return text.c_str();
}

void vxWriteBlobText(ByteWriter& writer, VXCSTR text)
{
    // The size stands before the text but is known only after conversion, so the units are
    // gathered apart first. Its 16 bits allow at most 32767 units, and a surrogate pair uses two.
    VXBuffer units;
    ByteWriter unitWriter(units);
    for (const VXCHAR character : vxView(text))
        writeCharacter(unitWriter, static_cast<VXUINT32>(character));
    VX_RAISE_IF(units.size() > VXUINT16_MAX, VX_E_INVALID_PARAMETER);
    writer.u16le(static_cast<VXUINT16>(units.size())).bytes(vxBytes(units.base(), units.size()));
}

void vxReadNestedBlob(ByteReader& reader, VXPersistMemory& object, VXUINT32 flags)
{
    reader.skip(object.load(reader.rest().data(), static_cast<VXUINT32>(reader.remaining()), flags));
}

void vxWriteNestedBlob(ByteWriter& writer, const VXPersistMemory& object, VXUINT32 flags)
{
    const VXUINT32 size = object.sizeMax(flags);
    object.save(writer.extend(size), size, flags);
}
