#pragma once

#include "formats/readonly/ReadOnlyArchive.h"

/// Reads LHA archives. Only the first volume is listed; the data of its last entry may run on into further ones.
class LhaExtractArchive final : public ReadOnlyArchive {
public:
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_LZH; }
    VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target) override;

private:
    bool readDirectory(VXArchiveContext* context) override;
    VXStreamPtr openData(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags) override;
};
