#pragma once

#include "engine/single/SingleFileReader.h"

/// Reads a bzip2 file, of one stream or several, as an archive of one item.
class BZip2ExtractArchive final : public SingleFileReader {
public:
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_BZIP2; }
    /// Bytes after the last stream that begin none are told to the listeners; the data before them stay.
    VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target) override;

private:
    VXUINT32 readItem(VXArchiveContext* context, VXStream* archive, VXPtr<BaseArchiveItem>& item) override;
    VXStreamPtr openData(VXStream* archive) override;
};
