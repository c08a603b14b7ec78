#include "formats/readonly/ReadOnlyItem.h"

#include <sys/stat.h>

VXUINT32 ReadOnlyItem::getUsageMask() const
{
    return BaseArchiveItem::getUsageMask() | (m_checkSum ? VX_ITEM_USAGE_CHECKSUM : 0);
}

void ReadOnlyItem::setKindAndAttributes(bool isFolder, VXUINT32 attributes)
{
    VXUINT32 mode = vxModeOfAttributes(attributes);
    if (mode == 0)
        mode = isFolder ? ACCESSPERMS : DEFFILEMODE;
    else if (isFolder != S_ISDIR(mode))
        mode = (mode & ALLPERMS) | (isFolder ? S_IFDIR : S_IFREG);

    const VXUINT32 dosBits = attributes & VX_ATTR_WINDOWS_MASK & ~VX_ATTR_DIRECTORY;
    setAttributes(vxAttributesOfMode(mode) | dosBits | (isFolder ? VX_ATTR_DIRECTORY : 0));
}
