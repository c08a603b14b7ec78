#pragma once

#include "compress/PullCompressStream.h"

/// Compresses with LZMA. Odd levels take the thorough mode and even ones the fast; the size given to `copyFrom`
/// chooses the dictionary.
class LZMACompressStream final : public PullCompressStream {
public:
    /// The option that leaves the end marker out.
    static constexpr VXUINT16 kNoEndMarker = 0x1;

    static CompressStreamPtr create(VXStream* stream, VXUINT16 level, VXUINT16 options);

    LZMACompressStream() : PullCompressStream(VX_COMPRESS_METHOD_LZMA) {}

private:
    void compress(VXUINT64 sizeHint) override;
};
