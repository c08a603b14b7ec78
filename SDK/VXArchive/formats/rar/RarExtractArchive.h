#pragma once

#include "formats/rar/RarContent.h"
#include "formats/readonly/SolidArchive.h"

/// Reads RAR archives of one volume or several. The source must be a file, because the volumes are opened by name.
/// Of two entries with one name the later is passed over. Used by one thread at a time.
class RarExtractArchive final : public SolidArchive {
public:
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_RAR; }
    VXBOOL initializeStream(VXStream* stream) override;

private:
    bool readDirectory(VXArchiveContext* context) override;
    void extractEntry(VXArchiveContext* context, VXUINT32 index, VXStream* target) override;
    VXUINT32 extractAll(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags) override;

    VXString m_archiveName;
    std::optional<RarContent> m_content;
};
