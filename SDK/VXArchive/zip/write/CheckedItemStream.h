#pragma once

#include "streams/FilteredStream.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXExtractArchive.h>

/// The plain data of an item of another archive, as the source of a new entry. Data that fail their checksum or their
/// authentication code raise that status, where extracting would only report it: otherwise they would be written out
/// again under a good checksum.
///
/// It is read or copied as a whole, and may then be rewound if its archive allows.
class CheckedItemStream final : public FilteredStream {
public:
    /// The context may be null. `opened` is the item's stream, if the caller has opened it already.
    CheckedItemStream(VXArchiveContext* context, VXExtractArchive& archive, VXArchiveItem& item, VXCSTR tempFolder,
                      VXStream* opened = nullptr);

    /// Not every expander can be read from, so the first read expands the item into a temporary stream.
    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXBOOL isOpen() override { return true; }
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    /// Copies everything, whatever the count. A null target only checks.
    void copyTo(VXStream* target, VXUINT64 count = VX_COPY_ALL, VXUINT64* read = nullptr,
                VXUINT64* written = nullptr) override;

private:
    VXUINT32 copyEntry(VXStream& data, VXStream* target) const;
    VXUINT32 copyForeignItem(VXStream& data, VXStream* target) const;

    const VXPtr<VXArchiveContext> m_context;
    VXExtractArchive& m_archive;
    VXArchiveItem& m_item;
    const VXString m_tempFolder;
    VXStreamPtr m_opened;
    const bool m_rewinds;
    VXUINT64 m_position = 0;
};
