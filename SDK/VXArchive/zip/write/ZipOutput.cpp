/*
 * Holds the archive's stream together with the header flags and code page that are fixed when it
 * is constructed, and applies them to every local header. The ways of beginning an entry first
 * note its start and then write the header, so that a sink can return to it later. `layOutHeader`
 * instead reserves a layout in advance, for a header that will be written more than once.
 */
#include "zip/write/ZipOutput.h"

#include "zip/write/ZipCreateItemData.h"

#include <Arcavel/VXArchiveFormats.h>

ZipOutput::ZipOutput(VXStream& stream, VXStream* scratch, const VXArchiveOptions& options, bool sequential, bool masked)
    : m_stream(stream), m_options(options), m_rewritable(!sequential), m_readable(stream.getStat() & VX_STREAM_READ),
      m_headerFlags((masked ? ZIP_HEADER_MASKED : 0) | (vx_qi<VXZipVolumes>(&stream) ? ZIP_HEADER_RESERVE : 0)),
      m_codePage(options.getFlags() & VX_ARCHIVE_OPTION_UTF8 ? VX_CP_UTF8 : VX_CP_OEM), m_scratch(scratch)
{}

ZipArchiveItem::HeaderInfo ZipOutput::layOutHeader(const ZipCreateItemData& data) const
{
    ZipArchiveItem::HeaderInfo layout;
    // The encryption overhead counts towards the sizes, and `wideHeader` asks for the full ZIP64
    // form even before they are known.
    data.item->getLocalHeaderSize(layout, m_options.getExtraData(), data.encryption.overhead(),
                                  m_headerFlags | (data.wideHeader ? ZIP_HEADER_FULL_ZIP64 : 0), m_codePage);
    return layout;
}

void ZipOutput::beginEntry(ZipCreateItemData& data, VXUINT32 moreHeaderFlags)
{
    noteStart(data);
    data.item->writeLocalHeader(&m_stream, m_options.getExtraData(), m_headerFlags | moreHeaderFlags, m_codePage);
}

void ZipOutput::beginEntry(ZipCreateItemData& data, const ZipArchiveItem::HeaderInfo& layout)
{
    noteStart(data);
    data.item->writeLocalHeader(&m_stream, layout);
}

void ZipOutput::beginEntryWithExtra(ZipCreateItemData& data, VXBytes extra)
{
    noteStart(data);
    data.item->writeLocalHeaderExtra(&m_stream, extra, m_headerFlags, m_codePage);
}

void ZipOutput::noteStart(ZipCreateItemData& data) const
{
    // A sequential output leaves `start` unset, since nothing may go back there.
    if (m_rewritable)
        data.start = m_stream.tell();
}

void ZipOutput::seekTo(VXUINT64 position)
{
    m_stream.seek(static_cast<VXINT64>(position), VX_SEEK_DIR_BEGIN);
}

void ZipOutput::cutAt(VXUINT64 position)
{
    seekTo(position);
    m_stream.setSize(position);
}
