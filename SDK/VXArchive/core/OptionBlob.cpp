#include "core/OptionBlob.h"

#include <cstring>

namespace {

constexpr VXUINT32 kHighSurrogate = 0xD800;
constexpr VXUINT32 kLowSurrogate = 0xDC00;
constexpr VXUINT32 kSurrogateBits = 10;
constexpr VXUINT32 kSurrogateMask = (1 << kSurrogateBits) - 1;
constexpr VXUINT32 kFirstSupplementary = 0x10000;
constexpr VXUINT32 kLastCharacter = 0x10FFFF;
constexpr VXUINT16 kReplacementCharacter = 0xFFFD;

bool isSurrogate(VXUINT32 unit, VXUINT32 half)
{
    return (unit & ~kSurrogateMask) == half;
}

void writeCharacter(ByteWriter& writer, VXUINT32 character)
{
    if (character < kFirstSupplementary) {
        writer.u16le(static_cast<VXUINT16>(character));
    } else if (character <= kLastCharacter) {
        const VXUINT32 offset = character - kFirstSupplementary;
        writer.u16le(static_cast<VXUINT16>(kHighSurrogate | offset >> kSurrogateBits));
        writer.u16le(static_cast<VXUINT16>(kLowSurrogate | (offset & kSurrogateMask)));
    } else {
        writer.u16le(kReplacementCharacter);
    }
}

/// A surrogate without its partner is passed on as it is.
VXCHAR readCharacter(ByteReader& units)
{
    const VXUINT32 unit = units.u16le();
    const bool paired = isSurrogate(unit, kHighSurrogate) && units.remaining() >= sizeof(VXUINT16) &&
                        isSurrogate(ByteReader(units).u16le(), kLowSurrogate);
    if (!paired)
        return static_cast<VXCHAR>(unit);
    return static_cast<VXCHAR>(kFirstSupplementary +
                               ((unit & kSurrogateMask) << kSurrogateBits | (units.u16le() & kSurrogateMask)));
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
    for (ByteReader units = reader.sub(reader.u16le()); units.remaining() >= sizeof(VXUINT16);)
        text += readCharacter(units);
    return text.c_str();
}

void vxWriteBlobText(ByteWriter& writer, VXCSTR text)
{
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
