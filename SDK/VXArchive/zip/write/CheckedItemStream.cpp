#include "zip/write/CheckedItemStream.h"

#include "engine/DataCheckListener.h"
#include "streams/ExtractArchiveItemStream.h"
#include "streams/HashStream.h"
#include "streams/TempBufferStream.h"
#include "zip/records/ZipArchiveItem.h"
#include "zip/security/WinZipAesStream.h"

namespace {

constexpr VXUINT32 kExpandedInMemory = 0x100000;

/// Passes on writes only: a reader flushes and closes its target, which would end a compressor's data.
class WriteThrough final : public FilteredStream {
public:
    using FilteredStream::FilteredStream;

    VXUINT32 read(void*, VXUINT32) override { vxRaise(VX_E_STREAM_CANNOT_READ); }
    void flush() override {}

    VXUINT32 write(const void* buffer, VXUINT32 size) override
    {
        inner().write(buffer, size);
        return size;
    }
};

} // namespace

CheckedItemStream::CheckedItemStream(VXArchiveContext* context, VXExtractArchive& archive, VXArchiveItem& item,
                                     VXCSTR tempFolder, VXStream* opened)
    : FilteredStream(nullptr), m_context(context), m_archive(archive), m_item(item), m_tempFolder(tempFolder),
      m_opened(opened), m_rewinds(!(archive.getArchiveFlags() & VX_ARCHIVE_FLAG_SEQUENTIAL) &&
                                  (!opened || (opened->getStat() & VX_STREAM_REWIND)))
{}

VXUINT32 CheckedItemStream::read(void* buffer, VXUINT32 size)
{
    if (!m_pStream) {
        const VXStreamPtr expanded = TempBufferStream::create(m_tempFolder, kExpandedInMemory);
        copyTo(expanded);
        expanded->seek(0, VX_SEEK_DIR_BEGIN);
        m_pStream = expanded;
    }
    const VXUINT32 count = m_pStream->read(buffer, size);
    m_position += count;
    return count;
}

VXUINT32 CheckedItemStream::write(const void*, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_WRITE);
}

VXUINT64 CheckedItemStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    if (vxIsTell(offset, origin, segment))
        return m_position;
    VX_RAISE_IF(!m_rewinds || offset != 0 || origin != VX_SEEK_DIR_BEGIN, VX_E_STREAM_CANNOT_SEEK);
    m_pStream.release();
    return m_position = 0;
}

VXUINT32 CheckedItemStream::getStat(VXStat* stat)
{
    if (stat)
        stat->setSize(m_item.getSize());
    return VX_STREAM_READ | (m_rewinds ? VX_STREAM_REWIND : 0);
}

void CheckedItemStream::copyTo(VXStream* target, VXUINT64, VXUINT64* read, VXUINT64* written)
{
    const VXStreamPtr data =
        m_opened ? std::move(m_opened) : m_archive.extractStream(m_context, &m_item, VX_EXTRACT_STREAM_CHECKED);
    const VXUINT32 status = vx_qi<ZipArchiveItem>(&m_item) ? copyEntry(*data, target) : copyForeignItem(*data, target);
    VX_RAISE_IF(status != VX_S_OK, status);
    for (VXUINT64* count : {read, written}) {
        if (count)
            *count = m_item.getSize();
    }
}

/// The reader's own verification would also judge the entry's signers, which may take a trip to their authority.
VXUINT32 CheckedItemStream::copyEntry(VXStream& data, VXStream* target) const
{
    const ZipArchiveItem& entry = *vx_qi<ZipArchiveItem>(&m_item);
    const HashStreamPtr hashed = HashStream::create(m_archive.getSession(), target, VX_HASH_ALG_CRC32);
    if (entry.getSize() > 0)
        data.copyTo(hashed, entry.getSize());

    const auto* layers = vx_qi<ExtractArchiveItemStream>(&data);
    auto* aes = vx_qi<WinZipAesStream>(layers ? layers->getDecryptStream() : nullptr);
    if (const VXUINT32 status = aes ? aes->getStatus() : VX_S_OK; status != VX_S_OK)
        return status;
    const bool matches = !entry.isCRC32Valid() || hashed->getCheckSum(VX_HASH_ALG_CRC32) == entry.getCheckSum();
    return matches ? VX_S_OK : VX_E_ARCHIVE_CHECKSUM;
}

/// The checks go to a context of their own, as the operation's listeners would take them for an extraction.
VXUINT32 CheckedItemStream::copyForeignItem(VXStream& data, VXStream* target) const
{
    const auto checks = vxMake<DataCheckListener>();
    const auto context = vxCreateArchiveContext(m_archive.getSession());
    context->addProgressListener(checks);
    if (m_context) {
        context->setPasswordListener(m_context->getPasswordListener());
        context->setSplitListener(m_context->getSplitListener());
        context->setObject(VX_OBJECT_PASSWORD_CACHE, m_context->getObject(VX_OBJECT_PASSWORD_CACHE));
    }
    m_archive.extractVerify(context, &m_item, &data, target ? vxMake<WriteThrough>(target) : nullptr);
    return checks->status();
}
