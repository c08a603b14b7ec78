/*
 * Chooses where the bytes of an extracted item are counted: in the source, if it has a progress
 * stream of its own, or else in a new one in front of the target.
 */
#include "engine/ItemProgress.h"

#include "streams/ExtractArchiveItemStream.h"

ItemProgress::ItemProgress(VXArchiveContext* context, VXArchiveRootFolder* archive, VXArchiveItem* item,
                           VXStream* source, VXStream* target, VXUINT64 total, VXCSTR name)
    : m_target(target)
{
    if (const auto* itemStream = vx_qi<ExtractArchiveItemStream>(source))
        m_progress = itemStream->getProgressStream();
    if (m_progress) {
        // The target stays as given, since a second counter would report the same bytes twice.
        m_progress->setName(name);
        return;
    }
    m_progress = ProgressStream::create(context, archive);
    m_progress->reset(target, item, VX_PROGRESS_EXTRACT, total, name);
    m_target = m_progress;
}

ItemProgress ItemProgress::forFlags(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target,
                                    VXUINT32 flags)
{
    if (!context || !(flags & VX_EXTRACT_STREAM_PROGRESS))
        return ItemProgress(target);
    // Raw data are copied still compressed: an item of 1000 bytes packed into 400 has a total of
    // 400.
    const VXUINT64 total = flags & VX_EXTRACT_STREAM_RAW ? item->getCompressSize() : item->getSize();
    return {context, item->getArchive(), item, source, target, total, item->getPath()};
}

void ItemProgress::finish()
{
    if (m_progress)
        m_progress->close();
}
