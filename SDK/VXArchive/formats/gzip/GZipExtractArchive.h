#pragma once

#include "engine/single/SingleFileReader.h"

/// Reads a gzip file as an archive of one item, which the first member names and all members fill.
class GZipExtractArchive final : public SingleFileReader {
public:
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_GZIP; }
    VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target) override;

private:
    VXUINT32 readItem(VXArchiveContext* context, VXStream* archive, VXPtr<BaseArchiveItem>& item) override;
    VXStreamPtr openData(VXStream* archive) override;
};
