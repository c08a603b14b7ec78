#pragma once

#include "engine/single/SingleFileReader.h"

/// Reads a file of UNIX compress as an archive of one item, which takes its name and status from the file. Whether the
/// data are in that format shows only when they are expanded.
class CompressLZWExtractArchive final : public SingleFileReader {
public:
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_Z; }

private:
    VXUINT32 readItem(VXArchiveContext* context, VXStream* archive, VXPtr<BaseArchiveItem>& item) override;
    VXStreamPtr openData(VXStream* archive) override;
};
