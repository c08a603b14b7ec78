#include "streams/MemoryStream.h"

#include <Arcavel/VXEncoding.h>

/// The first byte chooses the encoding and the second the buffer size; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const VXBYTE* data, std::size_t size)
{
    constexpr std::size_t kHeaderSize = 2;
    if (size <= kHeaderSize)
        return 0;

    const auto encoding = static_cast<VX_ENCODE_TYPE>(data[0] % (VX_ENCODE_ARMOR + 1));
    const VXStreamPtr text = MemoryStream::createForReading(vxBytes(data, size).subspan(kHeaderSize));
    try {
        const VXStreamPtr decoder = vxCreateDecodeStream(text, encoding, data[1] + 1U);
        decoder->copyTo(nullptr);
        decoder->close();
    } catch (const VXException&) {
        // Damaged text may be refused.
    }
    return 0;
}
