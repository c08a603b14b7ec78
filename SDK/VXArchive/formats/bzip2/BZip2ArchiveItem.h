#pragma once

#include "engine/single/UnsizedItem.h"

class VXStream;

/// The one item of a bzip2 file, which stores nothing about it.
class BZip2ArchiveItem final : public UnsizedItem {
public:
    BZip2ArchiveItem() { m_flags |= VX_ITEM_FLAG_COMPRESS; }

    /// Takes name, attributes, date and compressed size from the file behind `stream`.
    void describeFromFile(VXStream* stream);

    VX_COMPRESS_METHOD getCompressMethodID() const override { return VX_COMPRESS_METHOD_BZIP2; }
};
