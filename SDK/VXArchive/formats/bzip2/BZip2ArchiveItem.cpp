#include "formats/bzip2/BZip2ArchiveItem.h"

#include "formats/single/SingleFileItem.h"

void BZip2ArchiveItem::describeFromFile(VXStream* stream)
{
    const VXStat file = vxStatOfArchiveFile(stream);
    m_name = vxDeriveItemName(file.getName(), {L".bz2", L".bz", L".bzip2"}, {L".tbz2", L".tbz"});
    m_compressSize = file.getSize();
    setAttributes(file.getAttributes());
    file.getDate(m_date, VX_DATE_MODIFY);
}

VXUINT32 BZip2ArchiveItem::getUsageMask() const
{
    return BaseArchiveItem::getUsageMask() & ~VXUINT32{m_sizeKnown ? VX_STAT_NONE : VX_STAT_SIZE};
}

void BZip2ArchiveItem::setSize(VXUINT64 size)
{
    m_size = size;
    m_sizeKnown = true;
}
