#include "BREVIKC/commands/Deliver.h"

#include "BREVIKC/commands/Encode.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/RemoveFiles.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/delivery/Delivery.h"

#include <Arcavel/VXArchiveFactory.h>

Delivery deliverNewArchive(ZipFile& zip)
{
    ZipOptions& options = zip.options();
    const bool isSent = options.transferGiven || options.mailArchive;
    if (options.encode)
        encodeArchive(zip, options.moveArchive && !isSent);
    if (!isSent)
        return options.encode && options.moveArchive ? Delivery::moved : Delivery::kept;

    // ArchiveEach uploads all its archives together, once the last is made, and moves them then.
    const bool uploadsLater = options.transferGiven && options.archiveEach;
    const std::vector<VXString>& files = zip.getSegmentList();
    const bool uploaded = !options.transferGiven || uploadsLater || ftpArchive(options, zip.name(), files);
    const bool mailed = !options.mailArchive || emailArchive(options, zip.name(), files);
    if (!uploaded || !mailed)
        return Delivery::failed;
    if (!options.moveArchive || uploadsLater)
        return Delivery::kept;
    removeMovedFiles(zip, files);
    return Delivery::moved;
}

bool prepareExistingArchive(ZipFile& zip)
{
    VXUINT32 flags = 0;
    const VX_ARCHIVE_TYPE type = vxDetectArchiveFileEx(zip.options().session, zip.name(), nullptr, &flags);
    if (type == VX_ARCHIVE_TYPE_ZIP && (flags & VX_DETECT_MULTI_SEGMENT))
        return zip.openArchive();
    zip.printHeader(zip.name());
    return true;
}

void deliverExistingArchive(ZipFile& zip)
{
    ZipOptions& options = zip.options();
    if (!entryExists(zip.name()))
        failCommand(ERR_FILE_NOT_FOUND, zip.name());
    if (!prepareExistingArchive(zip))
        return;

    const auto send = options.command == CMD_MAILTO ? emailArchive : ftpArchive;
    if (send(options, zip.name(), zip.getSegmentList()) && options.moveArchive)
        removeMovedFiles(zip, zip.getSegmentList());
}

std::vector<VXString> uploadArchives(ZipFile& zip, std::span<const VXString> files)
{
    return uploadInOrder(zip.options(), files);
}
