#include "options/FieldCodecs.h"

#include "options/FlagBits.h"

#include <Arcavel/VXEncoding.h>

namespace codec {

bool Number::decode(const char* text, Value& value, const LoadContext&) const
{
    VXUINT64 number = 0;
    if (!vxReadUINT64(text, number))
        return false;
    // A mask of low bits is the width of the field, and a wider number is none of its values; other masks pick bits.
    const bool isWidth = (mask & (mask + 1)) == 0;
    if (isWidth && number > mask)
        return false;
    value = (value & ~mask) | (number & mask);
    return true;
}

Text Number::encode(Value value) const
{
    return value == blank ? "" : vxWriteUINT64(value & mask, base);
}

bool Bit::decode(const char* text, Value& value, const LoadContext&) const
{
    VXUINT32 number = 0;
    if (!vxReadUINT32(text, number))
        return false;
    value = withBits(value, mask, number != 0);
    return true;
}

Text Bit::encode(Value value) const
{
    return value & mask ? "1" : "0";
}

bool Keyword::decode(const char* text, Value& value, const LoadContext&) const
{
    return vxFindCodeByName(names, text, &value);
}

Text Keyword::encode(Value value) const
{
    const char* name = nullptr;
    return vxFindNameByCode(names, value, &name) ? Text(name) : std::nullopt;
}

bool Character::decode(const char* text, Value& value, const LoadContext&) const
{
    value = static_cast<signed char>(*text);
    return true;
}

Text Character::encode(Value value) const
{
    const char text[] = {static_cast<char>(value), '\0'};
    return text;
}

bool Utf8::decode(const char* text, Value& value, const LoadContext&) const
{
    return !vxDecodeUTF8(value, text).isEmpty();
}

Text Utf8::encode(const Value& value) const
{
    return toUTF8(value);
}

bool Scrambled::decode(const char* text, Value& value, const LoadContext& context) const
{
    value.empty();
    vxDescrambleString(value, text, isPassword ? context.flags : 0);
    return !value.isEmpty();
}

Text Scrambled::encode(const Value& value) const
{
    if (value.isEmpty())
        return "";
    VXBuffer text;
    vxScrambleString(text, value);
    return text.chars();
}

bool Masked::decode(const char* text, Value& value, const LoadContext&) const
{
    return vxBase64Decode(value.masked, text, VX_NPOS) > 0;
}

Text Masked::encode(const Value& value) const
{
    return toBase64(value.masked);
}

bool Date::decode(const char* text, Value& value, const LoadContext&) const
{
    return vxReadDate(text, value);
}

Text Date::encode(const Value& value) const
{
    return value.isEmpty() ? "" : vxWriteDate(value);
}

bool Warnings::decode(const char* text, Value& value, const LoadContext&) const
{
    value.applyText(fromUTF8(text).view());
    return true;
}

Text Warnings::encode(const Value& value) const
{
    return value.toText();
}

} // namespace codec

std::string toBase64(const VXBuffer& bytes)
{
    VXBuffer text;
    return vxBase64Encode(text, bytes.data(), bytes.size()) > 0 ? text.chars() : "";
}
