#pragma once

#include "compress/CompressStream.h"

/// An extractor that expands a whole item in one call. It can only be copied from, unless the final class overrides
/// `read`.
class PushExtractStream : public CompressStream {
public:
    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    /// Most methods expand the whole item, whatever `count` is. Without a `target` the output is only counted.
    void copyTo(VXStream* target, VXUINT64 count = VX_COPY_ALL, VXUINT64* read = nullptr,
                VXUINT64* written = nullptr) override;

protected:
    explicit PushExtractStream(VX_COMPRESS_METHOD method) : CompressStream(method, false) {}

    /// Hands the item's data to `deliver`.
    virtual void expand(VXStream* target, VXUINT64 count) = 0;
    void deliver(VXStream* target, VXBytes data);
};
