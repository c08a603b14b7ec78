#include "BREVIKC/commands/Deliver.h"

#include "BREVIKC/commands/Encode.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/OtherRuns.h"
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
    HeldFiles files(zip.getSegmentList());
    const bool uploaded = !options.transferGiven || uploadsLater || ftpArchive(options, zip.name(), files);
    const bool mailed = !options.mailArchive || emailArchive(options, zip.name(), files);
    if (!uploaded || !mailed)
        return Delivery::failed;
    // The sources of a move go only once their archive has arrived wherever it was sent.
    zip.archive().removeMovedSources();
    if (!options.moveArchive || uploadsLater)
        return Delivery::kept;
    // Whoever does not take turns may have put another file in the place of one that was sent.
    removeMovedFilesExcept(zip, files.names(), [&](const VXString& file) { return files.whyNotStillSent(file); });
    return Delivery::moved;
}

bool prepareExistingArchive(ZipFile& zip)
{
    VXUINT32 flags = 0;
    const VX_ARCHIVE_TYPE type = vxDetectArchiveFileEx(zip.options().session, zip.name(), nullptr, &flags);
    if (type == VX_ARCHIVE_TYPE_ZIP && (flags & VX_DETECT_MULTI_SEGMENT))
        return zip.openArchive();
    zip.printHeader(zip.name());
    // What becomes of the file once it is sent, its shredding above all, is told as for an archive that was opened.
    zip.attachReporter(zip.name(), type);
    return true;
}

void deliverExistingArchive(ZipFile& zip)
{
    ZipOptions& options = zip.options();
    if (!entryExists(zip.name()))
        failCommand(ERR_FILE_NOT_FOUND, zip.name());
    // Held as an update holds it: a run that changes it meanwhile would have its work sent in part, or moved unsent.
    const std::unique_ptr<ChangeLock> hold = holdArchiveAgainstOtherRuns(zip.name());
    if (!prepareExistingArchive(zip))
        return;

    HeldFiles files(zip.getSegmentList());
    const bool uploaded = !options.transferGiven || ftpArchive(options, zip.name(), files);
    const bool mailed = !options.mailArchive || emailArchive(options, zip.name(), files);
    if (!uploaded || !mailed || !options.moveArchive)
        return;
    // Whoever does not take turns may still have written another archive under the name.
    removeMovedFilesExcept(zip, files.names(), [&](const VXString& file) { return files.whyNotStillSent(file); });
}

std::vector<VXString> uploadArchives(ZipFile& zip, HeldFiles& files)
{
    return uploadInOrder(zip.options(), files);
}
