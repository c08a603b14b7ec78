#include "formats/bzip2/BZip2ArchiveItem.h"

#include "engine/single/SingleFileItem.h"

void BZip2ArchiveItem::describeFromFile(VXStream* stream)
{
    const VXStat file = vxStatOfArchiveFile(stream);
    m_name = vxDeriveItemName(file.getName(), {L".bz2", L".bz", L".bzip2"}, {L".tbz2", L".tbz"});
    m_compressSize = file.getSize();
    setAttributes(file.getAttributes());
    file.getDate(m_date, VX_DATE_MODIFY);
}
