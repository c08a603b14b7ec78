#pragma once

#include "formats/readonly/SolidArchive.h"
#include "formats/sevenzip/SevenZipHandler.h"

/// Reads 7z archives and HFS, ISO and UDF images through the 7-Zip library. Used by one thread at a time; the
/// callback of `extractArchive` may be called on a thread of the library.
class SevenZipExtractArchive final : public SolidArchive {
public:
    SevenZipExtractArchive(VXSession* session, VX_ARCHIVE_TYPE type);

    VX_ARCHIVE_TYPE getArchiveType() const override { return m_type; }
    VXUINT32 getSegmentCount() const override { return m_volumeCount; }

private:
    class ExtractCallback;

    bool readDirectory(VXArchiveContext* context) override;
    void extractEntry(VXArchiveContext* context, VXUINT32 index, VXStream* target) override;
    VXUINT32 extractAll(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags) override;

    bool open(VXArchiveContext* context);
    VXString nameOfNameless();

    const VX_ARCHIVE_TYPE m_type;
    const SevenZipLibrary m_library;
    std::optional<SevenZipHandler> m_handler;
    VXUINT32 m_volumeCount = 1;
};
