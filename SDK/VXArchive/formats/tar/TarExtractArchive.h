#pragma once

#include "engine/ExtractArchive.h"

#include <unordered_map>

class ArchiveProgress;

class ExtractWalk;
class TarArchiveItem;

/// Reads tar archives of every dialect. Over a decompressor, which can only be read on or started again, it is solid.
class TarExtractArchive final : public ExtractArchive {
public:
    /// `type` is that of a tar inside an OpenPGP message, which is read to its end after the tar's.
    explicit TarExtractArchive(VX_ARCHIVE_TYPE type = VX_ARCHIVE_TYPE_TAR)
        : m_inMessage(type == VX_ARCHIVE_TYPE_OPENPGP_TAR)
    {}

    /// Tells a tar inside gzip, bzip2 or an OpenPGP message from a plain one, but not the dialects apart.
    VX_ARCHIVE_TYPE getArchiveType() const override { return m_type; }

    VXBOOL initializeStream(VXStream* stream) override;
    /// An archive that ends inside an entry's data loads all the same: it is that item which fails.
    VXBOOL loadDirectory(VXArchiveContext* context) override;
    VXStreamPtr extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags) override;
    VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target) override;
    VXUINT32 extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags) override;

private:
    VXArchiveItem* fileItem(TarArchiveItem* item, const ArchiveProgress& progress);
    bool offerEntry(ExtractWalk& walk, VXStream* archive, const TarArchiveItem& entry, VXArchiveItem* item);
    VXStreamPtr openAt(VXArchiveContext* context, VXUINT64 offset);
    VXStreamPtr getTemporaryCopy(VXArchiveContext* context);

    VX_ARCHIVE_TYPE m_type = VX_ARCHIVE_TYPE_TAR;
    const bool m_inMessage;
    VXUINT32 m_fileCount = 0;
    /// Of a solid archive. Names would not do: an archive may have one several times.
    std::unordered_map<VXUINT64, VXPtr<VXArchiveItem>> m_itemsByOffset;
    VXStreamPtr m_temporaryCopy; ///< For the calls that have no context to keep one in.
};
