#pragma once

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXStream.h>
#include <Arcavel/VXTextTypes.h>

/// The ways of carrying binary data as lines of text.
enum VX_ENCODE_TYPE : VXUINT32 {
    VX_ENCODE_UU = 0,        ///< uuencode that writes zero as a space.
    VX_ENCODE_UU_GRAVE = 1,  ///< uuencode that writes zero as a grave accent. Both forms read either.
    VX_ENCODE_UU_BASE64 = 2, ///< The body of a "begin-base64" file.
    VX_ENCODE_XX = 3,
    VX_ENCODE_BASE64 = 4,
    VX_ENCODE_BINHEX = 5, ///< The six-bit layer of BinHex 4.0; decoding only.
    VX_ENCODE_QUOTED_PRINTABLE = 6,
    VX_ENCODE_Q_WORD = 7, ///< Quoted-printable with the stricter rules of RFC 2047.
    VX_ENCODE_8BIT = 8,   ///< Bytes unchanged, but broken into lines as quoted-printable is.
    VX_ENCODE_ARMOR = 9,  ///< Base64 and the CRC-24 line of OpenPGP.
};

/// A stream that writes what it is given to `stream` as encoded lines, without a format's begin and end lines.
/// `close` finishes the text and leaves `stream` open. A `bufferSize` above 0 puts a buffer in between.
VXStreamPtr vxCreateEncodeStream(VXStream* stream, VX_ENCODE_TYPE type, VX_EOL eol, VXUINT32 bufferSize);

/// A stream that decodes the text in `stream`, reading it in pieces of `bufferSize` bytes. The armour's checksum is
/// verified by an explicit `close` after the data's end.
VXStreamPtr vxCreateDecodeStream(VXStream* stream, VX_ENCODE_TYPE type, VXUINT32 bufferSize);

/// Makes `out` one line of Base64 followed by one to four zero bytes, and returns its size, **zeros included**.
/// Without data, returns 0 and leaves `out` alone.
VXUINT32 vxBase64Encode(VXBuffer& out, const VXBYTE* data, VXUINT32 length);

/// Decodes Base64 up to the first character that is neither in its alphabet nor white space, and returns the number
/// of bytes. When that is 0, `out` is left alone. A length of `VX_NPOS` stands for a terminated text.
VXUINT32 vxBase64Decode(VXBuffer& out, const char* text, VXUINT32 length);
