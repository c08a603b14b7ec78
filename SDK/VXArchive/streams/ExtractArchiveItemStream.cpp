#include "streams/ExtractArchiveItemStream.h"

#include <Arcavel/VXArchiveItem.h>

VXStreamPtr ExtractArchiveItemStream::create(VXStream* data, VXArchiveItem* item, VXUINT32 flags,
                                             VXStream* archiveStream, VXStream* decryptStream,
                                             ProgressStream* progressStream)
{
    return vxMake<ExtractArchiveItemStream>(data, item, flags, archiveStream, decryptStream, progressStream);
}

ExtractArchiveItemStream::ExtractArchiveItemStream(VXStream* data, VXArchiveItem* item, VXUINT32 flags,
                                                   VXStream* archiveStream, VXStream* decryptStream,
                                                   ProgressStream* progressStream)
    : m_data(data), m_item(item), m_flags(flags), m_archiveStream(archiveStream), m_decryptStream(decryptStream),
      m_progressStream(progressStream)
{}

void* ExtractArchiveItemStream::getInterface(VXUINT32 id)
{
    if (id == VX_IID_PROGRESS_STREAM)
        return m_progressStream.get();
    void* found = VXInterface::getInterface(id);
    if (!found && m_data)
        found = m_data->getInterface(id);
    if (!found && m_item)
        found = m_item->getInterface(id);
    return found;
}

void ExtractArchiveItemStream::close()
{
    if (m_data)
        m_data->close();
}
