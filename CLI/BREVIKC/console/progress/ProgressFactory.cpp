/*
 * Picks the listener for one archive: ZipProgressMT when adding to a ZIP archive with multiThread
 * set, and ZipProgress in all other cases.
 */
#include "BREVIKC/console/progress/ProgressFactory.h"

#include "BREVIKC/console/progress/ZipProgressMT.h"
#include "BREVIKC/options/ZipOptions.h"

VXPtr<VXProgressListener2> createProgressReporter(OptionId command, VX_ARCHIVE_TYPE archiveType, VXCSTR archiveFile)
{
    if (command == CMD_ADD && archiveType == VX_ARCHIVE_TYPE_ZIP && g_pOptions->multiThread)
        return vxMake<ZipProgressMT>(command, archiveType, archiveFile);
    return vxMake<ZipProgress>(command, archiveType, archiveFile);
}
