#pragma once

#include "streams/FilteredStream.h"

/// The base of the ciphers that turn each byte into one byte, and so pass every write on at once.
/// Such a stream is either written or read, and cannot seek.
class ZipCipherStream : public FilteredStream {
public:
    using FilteredStream::FilteredStream;

    VXUINT32 write(const void* buffer, VXUINT32 size) final;
    VXUINT32 read(void* buffer, VXUINT32 size) final;
    /// Only tells how many plain bytes have passed.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) final;
    VXUINT32 getSegment() final { return 0; }
    VXUINT32 getStat(VXStat* stat = nullptr) final;

protected:
    /// The most that is worked on at once.
    static constexpr std::size_t kStep = 64 * 1024;

    virtual void encrypt(VXBytes plain, LPBYTE cipher) = 0;
    /// Fills as much of `plain` as it can, and returns how much that is.
    virtual VXUINT32 readDecrypted(VXMutableBytes plain) = 0;

private:
    VXBuffer m_cipherText;
    VXUINT64 m_position = 0;
};
