/*
 * Turns text into its stored form and back by way of 32-bit big-endian characters, a mask that
 * depends on position, and Base64, and holds secret bytes under the same mask.
 */
#include "options/Scramble.h"

#include "core/Unicode.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXEncoding.h>
#include <Arcavel/VXOptionData.h>

namespace {

constexpr VXUINT32 kCharacterSize = 4;
void toggleMask(VXBuffer& bytes)
{
    xor_buff(bytes.data(), bytes.data(), bytes.size());
}

} // namespace

void xor_buff(LPCBYTE in, LPBYTE out, VXUINT32 length)
{
    // The cast keeps the low byte of the distance. The character "A" is 00 00 00 41, masked with
    // 4, 3, 2, 1 to 04 03 02 40. The mask depends on the length, so only the whole run can be
    // unmasked.
    for (VXUINT32 i = 0; i < length; ++i)
        out[i] = static_cast<VXBYTE>(in[i] ^ (length - i));
}

void vxScrambleString(VXBuffer& out, VXCSTR text)
{
    VX_RAISE_IF(!text || !*text, VX_E_INVALID_PARAMETER);
    VXSimpleSecureBuffer bytes;
    ByteWriter writer(bytes);
    for (const VXCHAR character : vxView(text))
        writer.u32be(static_cast<VXUINT32>(character));
    toggleMask(bytes);
    vxBase64Encode(out, bytes.data(), bytes.size());
}

void vxDescrambleString(VXString& out, const char* text, VXUINT32 flags)
{
    VXSimpleSecureBuffer bytes;
    if ((flags & VX_OPTIONS_POLICY) || vxBase64Decode(bytes, text, VX_NPOS) == 0)
        return;
    toggleMask(bytes);

    VXSimpleSecureBuffer characters;
    // One to three bytes left at the end are ignored.
    for (ByteReader reader(bytes.bytes()); reader.remaining() >= kCharacterSize;) {
        const VXUINT32 code = reader.u32be();
        if (code == 0)
            break;
        const VXCHAR character =
            unicode::isScalar(code) ? static_cast<VXCHAR>(code) : static_cast<VXCHAR>(unicode::kReplacementCharacter);
        characters.appendData(&character, sizeof character);
    }
    out.append(static_cast<VXCSTR>(characters.base()), characters.size() / sizeof(VXCHAR));
}

void MaskedBytes::assign(VXBytes plain)
{
    // Without this, the new bytes would be added behind the old ones.
    masked.release();
    masked.appendData(plain);
    toggleMask(masked);
}

void MaskedBytes::reveal(VXBuffer& plain) const
{
    plain = masked;
    toggleMask(plain);
}
