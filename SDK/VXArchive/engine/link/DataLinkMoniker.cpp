/*
 * Links an entry to an item of an archive file by two names, which are resolved anew on each use:
 * the archive is opened through the context, then the item is looked up in it. Reading a stream
 * and writing the link share these steps, and a missing archive or item raises an error in both.
 * Writing also holds a stream lock on the archive while the item is added.
 */
#include "engine/link/DataLinkMoniker.h"

#include "core/ScopeExit.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXFileException.h>

VXDataLinkPtr vxCreateDataLinkMoniker(VXCSTR archiveFile, VXCSTR itemName)
{
    VX_RAISE_IF(!archiveFile, VX_E_INVALID_PARAMETER);
    return vxMake<DataLinkMoniker>(archiveFile, itemName);
}

VXStreamPtr DataLinkMoniker::getStream(VXArchiveContext* context, VXUINT32 flags)
{
    VX_RAISE_IF(!context, VX_E_INVALID_PARAMETER);
    const VXExtractArchiveFilePtr archive = openArchive(context);
    return archive->extractStream(context, findItem(archive), flags);
}

VXUINT32 DataLinkMoniker::processLink(VXArchiveContext* context, VXCreateArchive* writer, VXStat& stat,
                                      VXArchiveFolder* folder, VXItemOptions* options, VXArchiveItem** item)
{
    VX_RAISE_IF(!context || !writer, VX_E_INVALID_PARAMETER);
    return vxGuardLinkWrite(item, [&](VXArchiveItem*& written) {
        const VXExtractArchiveFilePtr archive = openArchive(context);
        // A refused lock makes the entry a skipped one, not an error. The guard below is made only
        // once the lock is held, so a refused one is not released.
        if (!archive->lock(context, VX_EXTRACT_LT_STREAM))
            return VX_S_SKIP;
        const ScopeExit unlock([&] { archive->unlock(context, VX_EXTRACT_LT_STREAM); });

        VXArchiveItem* linked = findItem(archive);
        // The order decides who wins: the item's own fields are read first, then those of the
        // caller are copied over them.
        VXStat merged;
        linked->getStat(merged, 0, nullptr);
        merged.copy(stat);
        written = writer->addExistingItem(context, archive, linked, folder, &merged, options);
        return VX_S_OK;
    });
}

VXExtractArchiveFilePtr DataLinkMoniker::openArchive(VXArchiveContext* context) const
{
    VXExtractArchiveFilePtr archive = context->openArchiveFile(getArchiveFile(), VX_ARCHIVE_TYPE_UNKNOWN);
    if (!archive)
        vxRaiseFile(VX_E_FILE_NOT_FOUND, getArchiveFile());
    return archive;
}

VXArchiveItem* DataLinkMoniker::findItem(VXExtractArchive* archive) const
{
    VXArchiveItem* item = getItemName().isEmpty() ? archive->getItem(0, VX_ITEM_FILES_AND_FOLDERS)
                                                  : archive->findItem(getItemName(), VX_ITEM_FILES_AND_FOLDERS);
    VX_RAISE_IF(!item, VX_E_ARCHIVE_ITEM_NOT_FOUND, vxNarrow(getItemName()).c_str());
    return item;
}
