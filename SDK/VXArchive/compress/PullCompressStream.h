#pragma once

#include "compress/CompressStream.h"

/// A compressor that takes a whole item in one `copyFrom` and cannot be written to.
class PullCompressStream : public VXSmartObject<CompressStream, VXCompressStreamCopyFrom> {
public:
    VXUINT32 write(const void* buffer, VXUINT32 size) final;
    void copyFrom(VXStream* source, VXUINT64 size, VXUINT64* bytesRead, VXUINT64* bytesWritten) final;

protected:
    explicit PullCompressStream(VX_COMPRESS_METHOD method) : VXSmartObject(method, true) {}

    /// Compresses all that `readNormal` gives, which is expected to be `sizeHint` bytes.
    virtual void compress(VXUINT64 sizeHint) = 0;
    /// Reads from the source of the running `copyFrom` and counts the bytes.
    VXUINT32 readNormal(void* buffer, VXUINT32 size);

private:
    VXStream* m_source = nullptr;
};
