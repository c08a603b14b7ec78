#pragma once

#include "formats/readonly/ReadOnlyArchive.h"

struct ArjHeader;

/// Reads ARJ archives of one volume or several. Encrypted entries are listed but not expanded.
class ArjExtractArchive final : public ReadOnlyArchive {
public:
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_ARJ; }
    VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target) override;

private:
    bool readDirectory(VXArchiveContext* context) override;
    /// The raw data begin with the entry's header.
    VXStreamPtr openData(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags) override;

    /// False at the end of a volume. An entry that leads into further volumes replaces `volume`.
    bool readEntry(VXArchiveContext* context, VXStream* archive, ArjHeader& volume);
};
