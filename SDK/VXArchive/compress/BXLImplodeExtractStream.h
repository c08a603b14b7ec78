#pragma once

#include "compress/BlockExtractStream.h"

/// Expands Implode, by `copyTo` only, or BXL implode, which can also be read.
class BXLImplodeExtractStream final : public BlockExtractStream {
public:
    /// `zipFlags`, the entry's general-purpose flags, choose the variant of Implode.
    static CompressStreamPtr create(VXStream* stream, VX_COMPRESS_METHOD method, VXUINT16 zipFlags);

    BXLImplodeExtractStream(VX_COMPRESS_METHOD method, VXUINT16 zipFlags)
        : BlockExtractStream(method), m_zipFlags(zipFlags)
    {}

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    void copyTo(VXStream* target, VXUINT64 count = VX_COPY_ALL, VXUINT64* read = nullptr,
                VXUINT64* written = nullptr) override;
    VXUINT64 getCompressBytes() override { return m_reader ? m_reader->getCompressBytes() : m_compressBytes; }
    VXUINT64 getNormalBytes() override { return m_reader ? m_reader->getNormalBytes() : m_normalBytes; }

private:
    void algorithmStart() override { m_reader.release(); }
    void algorithmEnd() override;
    int runEngine(VXCodecRead read, VXCodecWrite write, void* work, void* context) override;
    bool isBxl() { return getCompressMethodID() == VX_COMPRESS_METHOD_BXL_IMPLODE; }

    const VXUINT16 m_zipFlags;
    CompressStreamPtr m_reader; ///< The resumable extractor that takes over at the first `read`.
};
