/*
 * Reads and writes the fixed-width fields of one tar header block. Numbers are octal text, or
 * big-endian binary when the first byte carries a mark; the parsers return nothing for a field
 * they cannot read in full. A writer fills in the other fields first and the checksum last, since
 * it covers all of them.
 */
#include "formats/tar/TarBlock.h"

#include <Arcavel/VXArchiveFormats.h>

#include <algorithm>
#include <numeric>

namespace {

constexpr VXBYTE kBase256Mark = 0x80;
constexpr VXBYTE kNegativeBase256Mark = 0xFF;

// Leading blanks are skipped, and the digits must end at a zero byte, a blank or the field's end.
// "17" gives 15 and "18" nothing; a field of zero bytes gives 0, one of blanks nothing.
std::optional<VXUINT64> parseOctal(VXBytes field)
{
    auto digit = std::ranges::find_if(field, [](VXBYTE byte) { return byte != ' '; });
    if (digit == field.end())
        return std::nullopt;
    VXUINT64 value = 0;
    for (; digit != field.end() && *digit >= '0' && *digit <= '7'; ++digit)
        value = value * 8 + (*digit - '0');
    return digit == field.end() || *digit == '\0' || *digit == ' ' ? std::optional(value) : std::nullopt;
}

std::optional<VXUINT64> parseBigEndian(VXBytes digits)
{
    VXUINT64 value = 0;
    for (const VXBYTE digit : digits) {
        // Tested before the shift: a value up to this bound still fits 63 bits with eight more.
        if (value > INT64_MAX >> 8)
            return std::nullopt;
        value = value << 8 | digit;
    }
    return value;
}

/// The digits after the mark, read as the low bytes of a negative number in two's complement.
std::optional<VXINT64> parseNegativeBigEndian(VXBytes digits)
{
    // Starting at -1 supplies the sign bits above the digits: the single digit 0xFE gives -256 +
    // 254 = -2.
    VXINT64 value = -1;
    for (const VXBYTE digit : digits) {
        if (value < INT64_MIN / 256)
            return std::nullopt;
        value = value * 256 + digit;
    }
    return value;
}

} // namespace

static_assert(VX_TAR_HEADER_SIZE == TAR_BLOCK_SIZE);

VXBOOL vxIsTarHeader(VXBytes bytes)
{
    if (bytes.size() < TAR_BLOCK_SIZE)
        return false;
    TarBlock block;
    std::ranges::copy(bytes.first(TAR_BLOCK_SIZE), block.bytes().begin());
    return block.hasValidCheckSum();
}

std::string_view TarBlock::text(Field field) const
{
    const std::string_view whole(reinterpret_cast<const char*>(bytesOf(field).data()), field.width);
    // A text that fills its field has no zero byte; find then returns npos and the whole field is
    // taken.
    return whole.substr(0, whole.find('\0'));
}

std::optional<VXUINT64> TarBlock::number(Field field) const
{
    const VXBytes digits = bytesOf(field);
    // A field that starts with 0xFF goes to parseOctal, which rejects it; only signedNumber reads
    // those.
    return digits.front() == kBase256Mark ? parseBigEndian(digits.subspan(1)) : parseOctal(digits);
}

std::optional<VXINT64> TarBlock::signedNumber(Field field) const
{
    const VXBytes digits = bytesOf(field);
    if (digits.front() == kNegativeBase256Mark)
        return parseNegativeBigEndian(digits.subspan(1));
    const auto value = number(field);
    // The cast cannot change the sign, as number stays within 63 bits.
    return value ? std::optional<VXINT64>(static_cast<VXINT64>(*value)) : std::nullopt;
}

bool TarBlock::isBlank(Field field) const
{
    return std::ranges::all_of(bytesOf(field), [](VXBYTE byte) { return byte == ' '; });
}

/// The checksum's own field counts as blanks.
template <class Byte>
VXINT64 TarBlock::sum() const
{
    // Byte decides how bytes from 0x80 count: 0xE4 adds 228 as unsigned and -28 as signed.
    const auto total = [](VXBytes bytes) {
        return std::accumulate(bytes.begin(), bytes.end(), 0,
                               [](int sum, VXBYTE byte) { return sum + static_cast<Byte>(byte); });
    };
    return total(m_bytes) - total(bytesOf(kCheckSum)) + VXINT64{kCheckSum.width} * ' ';
}

bool TarBlock::hasValidCheckSum() const
{
    const auto stored = parseOctal(bytesOf(kCheckSum));
    const auto matches = [&](VXINT64 sum) { return stored == static_cast<VXUINT64>(sum); };
    return matches(sum<unsigned char>()) || matches(sum<signed char>());
}

void TarBlock::setText(Field field, std::string_view text)
{
    const VXMutableBytes room = bytesOf(field);
    // Zeros overwrite what the field held before; a text as wide as the field leaves no
    // terminator.
    std::fill(std::ranges::copy(text.substr(0, field.width), room.begin()).out, room.end(), 0);
}

void TarBlock::setOctal(Field field, VXUINT64 value)
{
    const VXMutableBytes room = bytesOf(field);
    room.back() = '\0';
    // In a field of 8, values up to 2097151 take seven digits and keep the terminator; larger ones
    // take all eight. Digits beyond the width are dropped, so the caller checks the range.
    for (VXUINT32 digit = value > maxOctal(field) ? field.width : field.width - 1; digit-- > 0; value /= 8)
        room[digit] = static_cast<VXBYTE>('0' + value % 8);
}

void TarBlock::setBase256(Field field, VXUINT64 value)
{
    const VXMutableBytes room = bytesOf(field);
    for (VXUINT32 digit = field.width; digit-- > 0; value >>= 8)
        room[digit] = static_cast<VXBYTE>(value);
    // The mark replaces the top byte, which the value must not need.
    room.front() = kBase256Mark;
}

void TarBlock::setSignedBase256(Field field, VXINT64 value)
{
    setBase256(field, static_cast<VXUINT64>(value));
    if (value < 0)
        bytesOf(field).front() = kNegativeBase256Mark;
}

void TarBlock::setCheckSum()
{
    // GNU headers end the field with a zero byte and a blank.
    const bool isGnu = text(kMagic) == kGnuMagic;
    // The GNU form passes a width of 7, so this blank stays after six digits and a zero byte.
    // Otherwise the full width puts the terminator over it, after seven digits.
    bytesOf(kCheckSum).back() = ' ';
    setOctal({kCheckSum.offset, isGnu ? kCheckSum.width - 1 : kCheckSum.width}, sum<unsigned char>());
}
