#pragma once

#include "model/BaseArchiveItem.h"

class VXStream;

/// The one item of a gzip file, and the codec of a member's header and trailer (RFC 1952).
class GZipArchiveItem final : public BaseArchiveItem {
public:
    static constexpr VXUINT16 kMagic = 0x8B1F;
    static constexpr VXUINT32 kTrailerSize = 8;

    GZipArchiveItem();

    /// Reads a member's header and leaves `stream` at the compressed data. Returns `VX_S_OK`, `VX_E_GZIP_HEADER` (also
    /// for a header that fails its own CRC or sets a reserved flag) or `VX_E_GZIP_UNSUPPORTED_METHOD`.
    VXUINT32 readHeader(VXStream* stream);
    /// After `readHeader`: takes what the header does not tell from the file behind `stream`, and size and checksum
    /// from the trailer at its end when that looks like this member's.
    void describeFromFile(VXStream* stream);
    void writeHeader(VXStream* stream);
    void writeTrailer(VXStream* stream);

    void setCheckSum(VXUINT32 crc);
    /// Makes size and checksum unknown.
    void forgetTrailer() { m_usageMask &= ~(VX_STAT_SIZE | VX_ITEM_USAGE_CHECKSUM); }

    VXUINT32 getCheckSum() const override { return m_crc; }
    VXUINT32 getUsageMask() const override { return m_usageMask; }
    VX_COMPRESS_METHOD getCompressMethodID() const override { return VX_COMPRESS_METHOD_DEFLATE; }
    void setOptions(VXItemOptions* options) override;

private:
    class HeaderReader;

    bool readOptionalFields(HeaderReader& reader, VXBYTE flags);
    void readTrailer(VXStream* stream, VXUINT64 fileSize);

    VXUINT32 m_crc = 0;
    VXUINT32 m_usageMask;
};
