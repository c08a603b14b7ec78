#pragma once

#include "compress/CompressStream.h"

#include <bzlib.h>

#include <exception>

/// Expands concatenated bzip2 streams. With `stopOnEnd` it ends after the first, and leaves a source that can seek just
/// behind it. Zero bytes after the last stream are padding, such as tar programs add to fill their last record;
/// anything else there that begins no stream raises `VX_E_COMPRESS_TRAILING_DATA` after all that came before it.
class BZip2ExtractStream final : public CompressStream {
public:
    static CompressStreamPtr create(VXStream* stream, VXUINT32 bufferSize, VXBOOL stopOnEnd);

    BZip2ExtractStream(VXUINT32 bufferSize, VXBOOL stopOnEnd);
    ~BZip2ExtractStream() override { algorithmEnd(); }

    VXUINT32 read(void* buffer, VXUINT32 size) override;

private:
    void algorithmStart() override;
    void algorithmEnd() override { BZ2_bzDecompressEnd(&m_strm); }
    void startDecoder();
    /// False when the library has no input left and there is no more.
    bool fetchInput();
    void onStreamEnd();
    /// Consumes the rest of the input when it is all zero. Raises when it starts with a zero but holds anything else.
    bool skipZeroPadding();
    /// Whether the input goes on with the signature of a stream. Moves what is left to the front of the buffer when
    /// it holds too little to tell.
    bool beginsAnotherStream();

    const VXBOOL m_stopOnEnd;
    VXBOOL m_ended = false;
    /// What stopped the expansion, once the data before it have been read.
    std::exception_ptr m_failure;
    VXBuffer m_buffer;
    bz_stream m_strm{};
};
