#include "model/ArchiveRootFolder.h"

void ArchiveRootFolder::assign(VXArchiveRootFolder* archive)
{
    VX_RAISE_IF(!archive, VX_E_INVALID_PARAMETER);
    setArchive(archive);
    setFolder(archive);
    const bool caseSensitive = archive->getArchiveFlags() & VX_ARCHIVE_FLAG_CASE_SENSITIVE;
    setFlags((getFlags() & VX_FOLDER_HAS_SYMLINKS) | (caseSensitive ? VX_FOLDER_CASE_SENSITIVE : 0));
    removeEmptyFolders();
    rebindContents();
}

void ArchiveRootFolder::trimVirtualFolders(ArchiveFolder* parent)
{
    VX_RAISE_IF(!parent, VX_E_INVALID_PARAMETER);
    parent->removeEmptyFolders();
}
