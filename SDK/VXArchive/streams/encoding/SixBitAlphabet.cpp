/*
 * Holds the alphabets as compile-time constants, so the references that `of` hands out stay valid
 * for the whole program.
 */
#include "streams/encoding/SixBitAlphabet.h"

namespace {

// A character's position is its value. Either zero character is read in both uuencode variants, so
// a space there is data and not white space.
constexpr SixBitAlphabet kUuSpace(R"( !"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_)", "`");
constexpr SixBitAlphabet kUuGrave(R"(`!"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_)", " ");
constexpr SixBitAlphabet kXx("+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
constexpr SixBitAlphabet kBase64("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr SixBitAlphabet kBinHex(R"(!"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr)");

} // namespace

const SixBitAlphabet& SixBitAlphabet::of(VX_ENCODE_TYPE encoding)
{
    switch (encoding) {
    case VX_ENCODE_UU:
        return kUuSpace;
    case VX_ENCODE_UU_GRAVE:
        return kUuGrave;
    case VX_ENCODE_XX:
        return kXx;
    case VX_ENCODE_BINHEX:
        return kBinHex;
    // Covers the armour and VX_ENCODE_UU_BASE64 too.
    default:
        return kBase64;
    }
}
