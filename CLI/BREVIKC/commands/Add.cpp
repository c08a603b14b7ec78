#include "BREVIKC/commands/Add.h"

#include "BREVIKC/commands/Deliver.h"
#include "BREVIKC/commands/Edit.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/Protection.h"
#include "BREVIKC/commands/RemoveFiles.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/FilterLimits.h"
#include "engine/ItemRange.h"
#include "fs/FileSystem.h"
#include "text/TextFormat.h"

#include <Arcavel/VXFileStream.h>

#include <sys/stat.h>

namespace {

constexpr VXUINT32 kMostLegacyItems = 16383;

bool addStandardInput(ZipFile& zip, VXUINT32 flags)
{
    VXStat stat(kStandardStream, VX_STAT_NAME | VX_STAT_DATES);
    stat.setAttributes(vxAttributesOfMode(S_IFREG | DEFFILEMODE) | VX_ATTR_NORMAL);
    zip.options().performRename(stat.getName());
    const VXStreamPtr data = vxCreateFileStreamFromHandle(stdin, VX_FILE_STREAM_NO_CLOSE | VX_FILE_STREAM_SPECIAL);
    return zip.archive().addLink(zip.context(), stat, vxCreateDataLinkStream(data), nullptr, zip.itemOptions(), flags);
}

/// Returns the number of items added.
VXUINT32 addSource(ZipFile& zip, const VXString& name)
{
    const ZipOptions& options = zip.options();
    const VXUINT32 flags = options.getOptInt32(VX_OPT_ADD_FILE_FLAGS);
    // Freshening replaces an entry by a file that is newer; what standard input holds is of no known date, and taking
    // it for new would replace the entry by whatever comes, nothing at all when a job runs with no input.
    if (name == kStandardStream && options.getOptInt32(VX_OPT_ADD_MODE) == VX_ADD_MODE_FRESHEN) {
        reportWarning(WARN_STANDARD_INPUT_NOT_FRESHENED, name);
        return 0;
    }
    if (name == kStandardStream)
        return addStandardInput(zip, flags);
    if (options.getOptInt32(VX_OPT_RECURSE) || hasWildCard(name.view()))
        return zip.archive().addFilePattern(zip.context(), name, nullptr, zip.itemOptions(), options.filter, flags);
    return zip.archive().addFile(zip.context(), name, nullptr, nullptr, zip.itemOptions(), options.filter, flags) ? 1
                                                                                                                  : 0;
}

/// Files that are up to date add nothing either, but a name that leads to nothing is likely a mistake; and so is a
/// folder, whose contents only a pattern takes, and a file that was named, yet is not of a type that was asked for.
void reportIfNotFound(const ZipOptions& options, const VXString& name)
{
    const VXString literal = unescapeWildCards(name.view());
    const bool isLiteral = !hasWildCard(name.view());
    if (!leadsAnywhere(name, options.getOptInt32(VX_OPT_RECURSE) != 0))
        reportWarning(WARN_CANNOT_OPEN, name);
    else if (isLiteral && entryExists(literal) && !identityOf(literal))
        reportWarning(WARN_UNRESOLVED_LINK, name);
    else if (isLiteral && g_pFileSystem->isFolder(literal))
        reportWarning(WARN_ILLEGAL_PATH, name);
    else
        reportIfTypeLeftOut(*options.filter, name);
}

VXUINT32 addSources(ZipFile& zip)
{
    excludeLogFiles(zip);
    const std::vector<VXString>& names = zip.options().fileSpecs;
    VXUINT32 count = names.empty() ? addSource(zip, L"*") : 0;
    for (const VXString& name : names) {
        const VXUINT32 added = addSource(zip, name);
        if (added == 0 && name != kStandardStream)
            reportIfNotFound(zip.options(), name);
        count += added;
    }
    stopIfAborted();
    return count;
}

void listAdditions(ZipFile& zip)
{
    ZipOptions& options = zip.options();
    // No archive need be named, so the first name may be that of files.
    const bool isPattern = !zip.isFresh() && hasWildCard(options.archiveName.view());
    if (isPattern)
        options.fileSpecs.push_back(options.archiveName);

    if (!isPattern && !zip.isFresh() && entryExists(zip.name()))
        zip.openArchive();
    else if (options.getOptInt32(VX_OPT_ADD_MODE) == VX_ADD_MODE_FRESHEN)
        failCommand(ERR_CANNOT_OPEN, isPattern ? nullptr : zip.name().str());
    else
        zip.openEmptyArchive();

    addSources(zip);
    zip.nameList().open();
    for (const VXArchiveItem* item : ItemRange(&zip.archive(), VX_ITEM_FILES_AND_FOLDERS, true, options.getSort(), 0)) {
        if (item->hasFlag(VX_ITEM_FLAG_NEW | VX_ITEM_FLAG_MODIFIED))
            zip.nameList().write(item->getPath());
    }
}

void checkLegacyItemCount(ZipFile& zip)
{
    if (!zip.options().isOptOn(VX_OPT_LEGACY_COMPATIBLE))
        return;
    if (const VXUINT32 count = zip.archive().itemCount(VX_ITEM_FILES_AND_FOLDERS, true); count > kMostLegacyItems)
        reportError(ERR_LEGACY_TOO_MANY_FILES, count);
    // The engine counts the archive itself against its limit.
    zip.archiveOptions()->setItemLimit(kMostLegacyItems + 1);
}

} // namespace

bool addToArchive(ZipFile& zip)
{
    const ZipOptions& options = zip.options();
    checkPolicy(zip);
    zip.addArchiveOptionFlags(VX_ARCHIVE_OPTION_REFUSE_EMPTY);
    // An archive that is sent away is of use only once it has arrived; until then its sources stay.
    if (options.transferGiven || options.mailArchive)
        zip.addArchiveOptionFlags(VX_ARCHIVE_OPTION_HOLD_MOVED_SOURCES);
    if (options.isOptionSpecified(OPT_LISTFILE)) {
        listAdditions(zip);
        return false;
    }

    zip.openArchive();
    // An existing archive may not be of the format that its name suggests.
    checkPolicy(zip);
    checkProtectionApplies(zip);
    checkPassword(zip);
    if (addSources(zip) == 0)
        failCommand(ERR_NOTHING_TO_DO);
    checkLegacyItemCount(zip);
    setHeader(zip);
    bool complete = false;
    {
        const OutputBatch lines;
        complete = zip.save();
    }
    if (options.preview)
        return false;

    if (options.archiveEach && options.move && !zip.isStream())
        syncFiles(zip.getSegmentList());
    // ArchiveEach delivers each archive once it knows the files that it wrote.
    if (!options.archiveEach)
        deliverNewArchive(zip);
    return complete;
}

void reportIfTypeLeftOut(const VXItemFilter& selection, const VXString& name)
{
    if (hasWildCard(name.view()))
        return;
    if (const VXUINT32 types = getTypesLeftOut(selection, unescapeWildCards(name.view())))
        reportWarningMessage(WARN_FILE_TYPE_NOT_SELECTED,
                             vxTextFormatted(nullptr, getErrorText(WARN_FILE_TYPE_NOT_SELECTED), name.str(),
                                             nameFileTypes(types).str()));
}

void excludeLogFiles(ZipFile& zip)
{
    const ZipOptions& options = zip.options();
    for (const VXString& log : {options.logStdoutFile, options.logStderrFile}) {
        if (!log.isEmpty())
            options.filter->addExcludePattern(escapeWildCards(log.view()));
    }
}
