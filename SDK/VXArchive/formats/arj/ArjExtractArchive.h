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

    enum class Next {
        entry,
        volumeEnd,
        stop, ///< After a damaged header, where the next one begins is not known.
    };
    /// An entry that leads into further volumes replaces `volume`.
    Next readEntry(VXArchiveContext* context, VXStream* archive, ArjHeader& volume);

    VXUINT32 m_linkCount = 0;
};
