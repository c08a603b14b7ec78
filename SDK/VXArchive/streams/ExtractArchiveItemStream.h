#pragma once

#include "streams/ProgressStream.h"

/// What an archive reader hands out for one item. Every operation goes to the top of the item's stack of streams;
/// the other layers are kept so that the reader can get at them when it verifies the item.
class ExtractArchiveItemStream final
    : public VXInterface<ExtractArchiveItemStream, VX_IID_EXTRACT_ARCHIVE_ITEM_STREAM, VXStream> {
public:
    /// `item` is not kept alive, and must outlive the stream. The last three may be null.
    static VXStreamPtr create(VXStream* data, VXArchiveItem* item, VXUINT32 flags, VXStream* archiveStream,
                              VXStream* decryptStream, ProgressStream* progressStream);

    ExtractArchiveItemStream(VXStream* data, VXArchiveItem* item, VXUINT32 flags, VXStream* archiveStream,
                             VXStream* decryptStream, ProgressStream* progressStream);

    /// The flags that the item was extracted with.
    VXUINT32 getFlags() const { return m_flags; }
    VXStream* getArchiveStream() const { return m_archiveStream; }
    VXStream* getDecryptStream() const { return m_decryptStream; }
    ProgressStream* getProgressStream() const { return m_progressStream; }

    /// Also answers for the progress stream, then for the data stream, then for the item.
    void* getInterface(VXUINT32 id) override;

    VXUINT32 read(void* buffer, VXUINT32 size) override { return m_data->read(buffer, size); }
    VXUINT32 write(const void* buffer, VXUINT32 size) override { return m_data->write(buffer, size); }
    void flush() override { m_data->flush(); }
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override
    {
        return m_data->seek(offset, origin, segment);
    }
    VXUINT64 tell() override { return m_data->tell(); }
    VXUINT32 getSegment() override { return m_data->getSegment(); }
    VXUINT32 getSegmentCount() override { return m_data->getSegmentCount(); }
    VXBOOL isOpen() override { return m_data && m_data->isOpen(); }
    VXStreamPtr clone() override { return nullptr; }
    /// Closes the data stream only.
    void close() override;
    VXBOOL setSize(VXUINT64 size) override { return m_data->setSize(size); }
    VXUINT32 getStat(VXStat* stat = nullptr) override { return m_data->getStat(stat); }
    VXBOOL reserve(VXUINT32 size, VXUINT32 extra = 0) override { return m_data->reserve(size, extra); }
    void copyTo(VXStream* target, VXUINT64 count = VX_COPY_ALL, VXUINT64* read = nullptr,
                VXUINT64* written = nullptr) override
    {
        m_data->copyTo(target, count, read, written);
    }

private:
    VXStreamPtr m_data;
    VXArchiveItem* m_item;
    VXUINT32 m_flags;
    VXStreamPtr m_archiveStream;
    VXStreamPtr m_decryptStream;
    ProgressStreamPtr m_progressStream;
};
