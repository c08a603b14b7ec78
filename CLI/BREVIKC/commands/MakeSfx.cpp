#include "BREVIKC/commands/MakeSfx.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/OtherRuns.h"
#include "BREVIKC/commands/Overwrite.h"
#include "BREVIKC/commands/archive/StreamArchive.h"
#include "BREVIKC/commands/archive/ZipFile.h"

#include <cstring>

#include <sys/stat.h>

namespace {

void refuseOwnSource(const ZipFile& zip, const VXString& target)
{
    if (target == zip.name() || isSameFile(target, zip.name()))
        failCommand(ERR_CANNOT_CREATE_ARCHIVE, target);
}

void writeToStream(ZipFile& zip, const VXString& target)
{
    zip.openArchive();
    zip.addArchiveOptionFlags(VX_ARCHIVE_OPTION_SEQUENTIAL);
    const VXStreamPtr stream = openStreamArchive(zip.options(), target, StreamAccess::write);
    if (!stream)
        failCommand(ERR_CANNOT_OPEN_FOR_WRITE, target);
    zip.archive().saveCopyStream(zip.context(), stream, zip.type(), zip.archiveOptions(), zip.itemOptions(),
                                 VX_ITEM_SORT_NONE);
}

void writeToFile(ZipFile& zip, const VXString& wanted)
{
    // A program of that name is replaced only as -overwrite says, and asked about by default, as an encoding is.
    const std::optional<VXString> target = chooseOutputName(zip.options().overwriteMode, wanted);
    if (!target)
        return;
    refuseOwnSource(zip, *target);
    const std::unique_ptr<ChangeLock> hold = holdWrittenFileAgainstOtherRuns(*target);
    // Found out only when the program is to take its name, it would cost all the work before, and lose the reason.
    if (const int refusal = refusalToMakeBeside(*target); refusal != 0)
        failCommand(ERR_CANNOT_CREATE_ARCHIVE, *target + L" (" + VXString(std::strerror(refusal)) + L")");
    zip.options().sfxName = *target;

    zip.openArchive();
    zip.protectExistingFile(*target);
    // Those who may not read the archive may not read the program that holds it either; as any new file, it takes
    // no right that the umask withholds.
    struct stat source {};
    VXStat readers(nullptr, VX_STAT_NONE);
    const bool known = stat(vxNarrow(zip.name()).c_str(), &source) == 0;
    if (known)
        readers.setAttributes(vxAttributesOfMode(S_IFREG | (source.st_mode & DEFFILEMODE)));
    try {
        zip.archive().saveCopy(zip.context(), *target, known ? &readers : nullptr, VX_ARCHIVE_TYPE_ZIP,
                               zip.archiveOptions(), zip.itemOptions(), VX_ITEM_SORT_NONE);
    } catch (const VXException& failure) {
        zip.failWriting(failure, *target);
    }
}

} // namespace

void makeSFX(ZipFile& zip)
{
    ZipOptions& options = zip.options();
    if (!options.sfx)
        return;
    if (options.sfxName.isEmpty())
        options.setSfxNameFromZIP(zip.name());
    const VXString target = options.sfxName;
    refuseOwnSource(zip, target);
    if (isStreamArchive(target))
        writeToStream(zip, target);
    else
        writeToFile(zip, target);
}
