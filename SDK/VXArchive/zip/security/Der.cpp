/*
 * Writes and reads DER elements, each a tag, a length and its content. Lengths below 128 take one
 * byte; longer ones take a count byte and then the length, highest byte first.
 */
#include "zip/security/Der.h"

#include <Arcavel/ByteWriter.h>

#include <climits>

namespace {

/// In the first byte of a length: the other bits count the bytes that hold it.
constexpr VXBYTE kLongForm = 0x80;

} // namespace

VXBuffer vxDer(VXBYTE tag, std::initializer_list<VXBytes> parts)
{
    VXUINT32 length = 0;
    for (const VXBytes part : parts)
        length += part.size();

    VXBuffer element;
    ByteWriter out(element);
    out.u8(tag);
    if (length < kLongForm) {
        out.u8(length);
    } else {
        // A length of 300 has 9 bits and so needs 2 bytes: 0x82, 0x01, 0x2C.
        unsigned count = (std::bit_width(length) + CHAR_BIT - 1) / CHAR_BIT;
        for (out.u8(kLongForm | count); count > 0; --count)
            out.u8(length >> (count - 1) * CHAR_BIT);
    }
    for (const VXBytes part : parts)
        out.bytes(part);
    return element;
}

VXBytes DerReader::content(VXBYTE tag)
{
    VX_RAISE_IF(m_bytes.u8() != tag, m_malformed);
    VXUINT32 length = m_bytes.u8();
    if (length >= kLongForm) {
        const VXBytes digits = m_bytes.bytes(length - kLongForm);
        // No digits means the indefinite form, 0x80 alone; more than four would overflow the
        // length.
        VX_RAISE_IF(digits.empty() || digits.size() > sizeof length, m_malformed);
        length = 0;
        for (const VXBYTE digit : digits)
            length = length << CHAR_BIT | digit;
    }
    return m_bytes.bytes(length);
}

VXBytes DerReader::element(VXBYTE tag)
{
    const VXBytes start = m_bytes.rest();
    content(tag);
    // What content() consumed, tag and length included, is the difference between the two
    // remainders.
    return start.first(start.size() - m_bytes.remaining());
}
