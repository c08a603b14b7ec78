/*
 * Converts whole buffers to and from Base64 by running the stream encoder and decoder over memory;
 * empty input returns 0 and leaves `out` as it was.
 */
#include "streams/DecodeStream.h"
#include "streams/EncodeStream.h"
#include "streams/MemoryStream.h"
#include "streams/encoding/SixBitAlphabet.h"

#include <cstring>

VXUINT32 vxBase64Encode(VXBuffer& out, const VXBYTE* data, VXUINT32 length)
{
    if (!data || length == 0)
        return 0;
    // An upper bound that covers rounding and padding: 5 bytes give 20 / 3 + 4 = 10, and need 8
    // characters.
    const VXUINT64 size = VXUINT64{length} * kCharactersPerGroup / kBytesPerGroup + kCharactersPerGroup;
    VX_RAISE_IF(size > VXUINT32_MAX, VX_E_OUT_OF_MEMORY);

    // Built aside, because `data` may lie in `out`.
    VXBuffer text;
    text.allocate(static_cast<VXUINT32>(size), true);
    const VXStreamPtr encoder =
        EncodeStream::create(MemoryStream::create(text.data(), text.size()), VX_ENCODE_BASE64, VX_EOL_NONE, 0);
    encoder->write(data, length);
    // The encoder holds an unfinished line and writes into `text`, so it must be closed before
    // `text` is moved.
    encoder->close();
    out = std::move(text);
    return out.size();
}

VXUINT32 vxBase64Decode(VXBuffer& out, const char* text, VXUINT32 length)
{
    constexpr VXUINT32 kPieceSize = 4096;

    if (!text)
        return 0;
    const VXBytes characters = vxBytes(text, length == VX_NPOS ? std::strlen(text) : length);
    if (characters.empty())
        return 0;

    const VXStreamPtr decoder =
        DecodeStream::create(MemoryStream::createForReading(characters), VX_ENCODE_BASE64, kPieceSize);
    VXSimpleSecureBuffer bytes;
    // Room for 7 bytes from 8 characters, which hold at most 6.
    bytes.resize(characters.size() * kBytesPerGroup / kCharactersPerGroup + 1);
    const VXUINT32 count = decoder->read(bytes.data(), bytes.size());
    if (count != 0)
        out.assign(bytes.data(), count);
    return count;
}
