/*
 * Extracts or tests the selected items of an open archive, and prepares the destination path and
 * the names of hidden items. extractSelection derives the flags and the filter from the command
 * line and passes them to extractItems, which picks an order and lets the engine do the work. A
 * failure is explained to the user first and then thrown on to the caller.
 */
#include "BREVIKC/commands/read/Extract.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/archive/Selection.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/Report.h"
#include "engine/ItemRange.h"

#include <Arcavel/VXArchiveItemSet.h>
#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXCompressStream.h>

#include <ranges>

namespace {

constexpr StatusError kExtractErrors[] = {
    {VX_E_CANCEL, ERR_USER_ABORT},
    {VX_S_NEED_PASSWORD, VX_S_SKIP_ENCRYPTED, ERR_CANNOT_DECRYPT_ARCHIVE},
    {VX_E_CRYPTO_ERROR, ERR_CANNOT_DECRYPT_ARCHIVE},
    {VX_E_CRYPTO_NO_ALGORITHM, ERR_CANNOT_DECRYPT_ARCHIVE},
    {VX_E_ZIP_UNSUPPORTED_METHOD, WARN_UNKNOWN_METHOD},
};

void explainFailure(const ZipFile& zip, VXUINT32 status)
{
    // An aborted run stops here, before its failure could be reported as a fault of the archive.
    stopIfAborted();
    const MessageId message = errorOfStatus(status, kExtractErrors, ERR_READING_ARCHIVE);
    // An unknown method is only a warning. For ERR_READING_ARCHIVE nothing is printed here, but
    // the exception that extractItems rethrows still carries the status.
    if (message == WARN_UNKNOWN_METHOD)
        reportWarning(message);
    else if (message != ERR_READING_ARCHIVE)
        reportError(message, zip.name());
}

VXUINT32 getStreamingFlags(const ZipOptions& options)
{
    const auto* profile = options.getOptObject<VXCompressProfile>(VX_OPT_COMPRESS_PROFILE);
    const bool streams = profile && (profile->getCompressMethod().getOptions() & VX_COMPRESS_OPTION_STREAMING);
    return streams ? VX_EXTRACT_STREAM_RESUMABLE << VX_EXTRACT_STREAM_FLAGS_SHIFT : 0;
}

// VX_ITEM_SORT_NONE makes extractItems leave the walk to the engine. Solid and sequential archives
// are tested first, so one that is also split into segments gets no sorting either, and the user's
// sort order counts only when none of these flags is set.
VX_ITEM_SORT chooseOrder(const ZipFile& zip)
{
    const VXUINT32 flags = zip.archive().getArchiveFlags();
    if (flags & (VX_ARCHIVE_FLAG_SOLID | VX_ARCHIVE_FLAG_SEQUENTIAL))
        return VX_ITEM_SORT_NONE;
    // In any other order the same disks would be asked for again and again.
    return flags & VX_ARCHIVE_FLAG_MULTI_SEGMENT ? VX_ITEM_SORT_POSITION : zip.options().getSort();
}

VXPtr<VXArchiveItemSet> collectItems(VXDelayArchive& archive, const VXItemFilter* filter, VX_ITEM_SORT order)
{
    VXPtr<VXArchiveItemSet> items = vxCreateArchiveItemSet();
    for (VXArchiveItem* item : ItemRange(&archive, VX_ITEM_FILES_AND_FOLDERS, true, order, 0)) {
        stopIfAborted();
        if (isSelected(filter, *item))
            items->addItem(item);
    }
    return items;
}

} // namespace

VXString getExtractDestination(ZipOptions& options, VXCSTR path)
{
    options.initSubstitution();
    VXString destination = options.getSubstitutedExtractDestination(path);
    if (options.getOptInt32(VX_OPT_LOWERCASE) == VX_CASE_MODE_FULL)
        destination.toLower();
    // Upper case is applied last, so it wins if both options ask for the full mode.
    if (options.getOptInt32(VX_OPT_UPPERCASE) == VX_CASE_MODE_FULL)
        destination.toUpper();
    return destination;
}

void dotHiddenItems(ZipFile& zip)
{
    // The items are gathered before the first rename, so that the walk does not run over a tree
    // that is changing under it.
    std::vector<VXPtr<VXArchiveItem>> hidden;
    for (VXArchiveItem* item : ItemRange::tree(&zip.archive())) {
        if ((item->getAttributes() & VX_ATTR_HIDDEN) && !vxView(item->getName()).starts_with(L'.'))
            hidden.emplace_back(item);
    }
    // Contents first: a folder that is renamed may become another object.
    for (const VXPtr<VXArchiveItem>& item : hidden | std::views::reverse) {
        const VXString name = VXString(L".") + item->getName();
        VXArchiveFolder* const folder = item->getParentFolder();
        // A hidden item "a" beside an existing ".a" keeps its name, as the rename would make a
        // duplicate.
        if (!folder->findItem(name, VX_ITEM_FILES_AND_FOLDERS))
            zip.archive().renameItem(zip.context(), item, folder, name);
    }
}

VXUINT32 extractSelection(ZipFile& zip, VXCSTR destination)
{
    ZipOptions& options = zip.options();
    VXUINT32 flags = options.getOptInt32(VX_OPT_EXTRACT_FILE_FLAGS);
    // A test keeps the paths whatever the path option says.
    if (options.command == CMD_TEST)
        flags |= VX_EXTRACT_TEST | VX_EXTRACT_KEEP_PATH;
    else if (options.getOptInt32(VX_OPT_EXTRACT_PATHS))
        flags |= VX_EXTRACT_KEEP_PATH;
    return extractItems(zip, destination, zip.itemOptions(), getSelection(options), flags);
}

VXUINT32 extractItems(ZipFile& zip, VXCSTR destination, VXItemOptions* itemOptions, VXItemFilter* filter,
                      VXUINT32 flags)
{
    VXDelayArchive& archive = zip.archive();
    flags |= VX_EXTRACT_NO_FOLDER_PROMPT | getStreamingFlags(zip.options());
    try {
        // The sorted set has already been through the filter, so the engine gets no filter, no
        // recursion and depth 0; recursing into a folder of the set could bring in contents that
        // the filter had refused. Without an order the engine walks the archive itself and needs
        // the filter, recursion and unlimited depth.
        if (const VX_ITEM_SORT order = chooseOrder(zip); order != VX_ITEM_SORT_NONE) {
            return archive.extractFileSet(zip.context(), collectItems(archive, filter, order), destination, nullptr,
                                          itemOptions, nullptr, flags & ~VX_EXTRACT_RECURSE, VX_ITEM_FILES_AND_FOLDERS,
                                          VX_ITEM_FLAG_DELETED, 0);
        }
        return archive.extractFileSet(zip.context(), nullptr, destination, nullptr, itemOptions, filter,
                                      flags | VX_EXTRACT_RECURSE, VX_ITEM_FILES_AND_FOLDERS, VX_ITEM_FLAG_DELETED,
                                      VX_DEPTH_UNLIMITED);
    } catch (const VXException& failure) {
        explainFailure(zip, failure.getStatus());
        throw;
    }
}
