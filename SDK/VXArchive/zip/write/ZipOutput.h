#pragma once

#include "zip/records/ZipArchiveItem.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXStream.h>

struct ZipCreateItemData;

/// The stream that a ZIP archive is written to, and the rules by which its headers are written. Not thread-safe.
class ZipOutput {
public:
    /// What `scratch` should keep in memory: a mebibyte of data, even if it grows a little.
    static constexpr VXUINT32 kScratchMemory = 0x100000 + 0x1000;

    /// `stream` and `options` must outlive this object. With `masked`, local headers hide what they describe.
    ZipOutput(VXStream& stream, VXStream* scratch, const VXArchiveOptions& options, bool sequential, bool masked);

    VXStream& stream() const { return m_stream; }
    /// Whether the writer may go back over what it has written.
    bool isRewritable() const { return m_rewritable; }
    bool isReadable() const { return m_readable; }
    /// Whether records have to be kept from straddling two segments.
    bool isSegmented() const { return m_headerFlags & ZIP_HEADER_RESERVE; }
    VXUINT32 headerFlags() const { return m_headerFlags; }
    VXUINT32 codePage() const { return m_codePage; }

    /// The layout of a local header whose values are not known yet.
    ZipArchiveItem::HeaderInfo layOutHeader(const ZipCreateItemData& data) const;

    /// @name Beginning an entry with its local header
    /// @{
    void beginEntry(ZipCreateItemData& data, VXUINT32 moreHeaderFlags = 0);
    void beginEntry(ZipCreateItemData& data, const ZipArchiveItem::HeaderInfo& layout);
    /// With the records of `extra` in place of the entry's own.
    void beginEntryWithExtra(ZipCreateItemData& data, VXBytes extra);
    /// @}

    void seekTo(VXUINT64 position);
    /// Makes `position` the end of the output, and goes there.
    void cutAt(VXUINT64 position);

    /// Room for the data of one entry at a time, to be closed after each.
    VXStream* scratch() const { return m_scratch; }

private:
    void noteStart(ZipCreateItemData& data) const;

    VXStream& m_stream;
    const VXArchiveOptions& m_options;
    const bool m_rewritable;
    const bool m_readable;
    const VXUINT32 m_headerFlags;
    const VXUINT32 m_codePage;
    const VXStreamPtr m_scratch;
};
