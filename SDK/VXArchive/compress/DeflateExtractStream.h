#pragma once

#include "compress/BlockExtractStream.h"

/// Expands Deflate or Deflate64: all at once by `copyTo`, or piecewise by `read`. When `read` reaches the end of the
/// data, a source that can seek is left just behind it; the compressed count still includes what was read beyond.
class DeflateExtractStream final : public BlockExtractStream {
public:
    /// With `fReadInflate`, as after any `read`, `copyTo` goes through `read` and honours its count.
    static CompressStreamPtr create(VXStream* stream, VX_COMPRESS_METHOD method, VXBOOL fReadInflate);

    DeflateExtractStream(VX_COMPRESS_METHOD method, VXBOOL fReadInflate)
        : BlockExtractStream(method), m_fReadInflate(fReadInflate)
    {}

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    void copyTo(VXStream* target, VXUINT64 count = VX_COPY_ALL, VXUINT64* read = nullptr,
                VXUINT64* written = nullptr) override;

private:
    void algorithmStart() override;
    int runEngine(VXCodecRead read, VXCodecWrite write, void* work, void* context) override;
    bool isPlainDeflate() { return getCompressMethodID() == VX_COMPRESS_METHOD_DEFLATE; }

    VXBOOL m_fReadInflate;
    VXBOOL m_inputGivenBack = false;
    VXBOOL m_drained = false; ///< All output has been delivered.
};
