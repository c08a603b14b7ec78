#pragma once

#include "model/BaseArchiveItem.h"

class VXStream;

/// The one item of a bzip2 file, which stores nothing about it. Its size is known only once it has been set.
class BZip2ArchiveItem final : public BaseArchiveItem {
public:
    BZip2ArchiveItem() { m_flags |= VX_ITEM_FLAG_COMPRESS; }

    /// Takes name, attributes, date and compressed size from the file behind `stream`.
    void describeFromFile(VXStream* stream);

    VX_COMPRESS_METHOD getCompressMethodID() const override { return VX_COMPRESS_METHOD_BZIP2; }
    VXUINT32 getUsageMask() const override;
    void setSize(VXUINT64 size) override;

private:
    bool m_sizeKnown = false;
};
