#include "engine/extract/ExtractFile.h"

#include "engine/SpecialFile.h"
#include "engine/extract/TargetFile.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXFileException.h>
#include <Arcavel/VXSHLink.h>

#include <cerrno>

#include <sys/stat.h>

namespace {

constexpr unsigned kMaxNumberedNames = 1000;

/// Describes what `name` leads to or, when that is nothing, a dangling link itself.
bool getExistingStat(VXStat& stat, VXCSTR name)
{
    return g_pFileSystem->getFileStat(stat, name) || FileSystem::getEntryStat(stat, name);
}

void makeRegularFile(VXStat& stat)
{
    const VXUINT32 attributes = stat.getAttributes() & ~vxAttributesOfMode(S_IFMT);
    stat.setAttributes(attributes | vxAttributesOfMode(S_IFREG));
}

/// A size of 0 is not proof of no data: some headers leave it open, and encryption adds bytes of its own.
bool carriesData(const VXArchiveItem& item)
{
    return item.getSize() != 0 || item.getCompressSize() != 0;
}

VXUINT32 createNumbered(ExtractFile::Job& job, TargetFile& target)
{
    for (unsigned attempt = 0; attempt < kMaxNumberedNames; ++attempt) {
        vxFileNameIncrementName(job.target, VX_NAME_CONVERT_NONE);
        if (const VXUINT32 status = target.create(job.target, job.stat); status != VX_E_FILE_EXISTS)
            return status;
    }
    return VX_S_INCREMENT_NAME;
}

} // namespace

VXBOOL vxIsCriticalExtractError(VXUINT32 status)
{
    return status == VX_E_ABORT || status == VX_E_STREAM_FULL || status == VX_E_FILE_DISK_FULL ||
           status == VX_E_FILE_QUOTA || status == VX_E_FILE_TOO_BIG || status == VX_E_FILE_TIMEOUT;
}

ExtractFile::ExtractFile(const ExtractRequest& request)
    : m_request(request),
      m_options(request.options ? VXPtr(request.options) : vxCreateItemOptions(request.reader->getArchiveType())),
      m_progress(request.context, request.reader), m_linkMap(LinkNodeMap::of(request.context, request.reader)),
      m_destination(request.context, request.reader, request.destination),
      m_pathsRepeat((request.reader->getArchiveFlags() & (VX_ARCHIVE_FLAG_SOLID | VX_ARCHIVE_FLAG_SEQUENTIAL)) != 0)
{
    if (request.context)
        m_listener = request.context->getFilterListener();
    if (!hasOption(VX_ITEM_OPTION_EXACT_TIMES))
        m_statFlags |= VX_ITEM_STAT_ALIGN_TIMES;
    if (!(request.reader->getArchiveOptions()->getExtraData() & VX_EXTRA_DATA_ATTRIBUTES))
        m_statFlags |= VX_ITEM_STAT_DOS_ONLY;
}

void ExtractFile::applyFolderStats()
{
    for (; !m_folderStatList.empty(); m_folderStatList.pop_back()) {
        const auto& [stat, identity] = m_folderStatList.back();
        try {
            // A link that was extracted since may have made the path lead elsewhere.
            if (FileSystem::getFileIdentity(stat.getName(), FileSystem::Links::follow) == identity)
                reportModeNotKept(nullptr, stat.getName(),
                                  g_pFileSystem->applyFileStat(stat.getName(), stat, VX_SET_STAT_IGNORE_UMASK));
        } catch (const VXException&) {
            // The folder and its contents are there all the same.
        }
    }
}

void ExtractFile::nameTarget(Job& job, VXArchiveItem* item, VXCSTR folderPath, VXArchiveFolder* baseFolder) const
{
    VXString name;
    if (hasFlag(VX_EXTRACT_KEEP_PATH))
        item->getFullName(name, baseFolder, true);
    else if (!job.item->hasFlag(VX_ITEM_FLAG_FOLDER))
        name = item->getName();
    job.climbsOut = job.climbsOut || Destination::climbsOut(name);
    job.named = item;

    if (hasOption(VX_ITEM_OPTION_LOWER_CASE))
        name.toLower();
    else if (hasOption(VX_ITEM_OPTION_UPPER_CASE))
        name.toUpper();
    if (name.isEmpty() || vxView(folderPath).empty())
        job.target = name.isEmpty() ? folderPath : name.str();
    else
        vxFileNameMakePath(job.target, folderPath, name);
}

void ExtractFile::describe(Job& job, VXUINT16 what) const
{
    job.stat = VXStat();
    job.item->getStat(job.stat, m_statFlags | what, nullptr);
    // The name that an archive stores for a hard link must never reach the file system.
    if (!S_ISLNK(job.stat.getMode()))
        job.stat.setUsageMask(0, VX_STAT_LINK_NAME | VX_STAT_LINK_COUNT);
    // Whatever its mode says, an entry with data is a file: only one without may become a pipe, socket or device.
    if (vxIsSpecialFile(job.stat) && carriesData(*job.item))
        makeRegularFile(job.stat);
}

VXArchiveItem* ExtractFile::hardLinkTargetOf(VXArchiveItem* item)
{
    auto* link = item->hasFlag(VX_ITEM_FLAG_LINK) ? vx_qi<VXSHLink>(item) : nullptr;
    VXArchiveItem* target = link && link->isLink() == VX_LINK_HARD ? link->getLinkedItem(0) : nullptr;
    return target && !target->hasFlag(VX_ITEM_FLAG_FOLDER) ? target : nullptr;
}

void ExtractFile::linkTo(Job& job, VXCSTR path)
{
    makeRegularFile(job.stat);
    job.stat.setLinkCount(2);
    job.stat.setLinkName(path);
}

VXUINT32 ExtractFile::checkTargetFile(Job& job)
{
    VX_RAISE_IF(job.target.isEmpty(), VX_E_INVALID_PARAMETER);
    // A label names a disk and has no data: an entry that has some is a file under another name.
    if ((job.stat.getAttributes() & VX_ATTR_VOLUME_LABEL) && !carriesData(*job.item))
        return VX_S_SKIP;
    if (job.climbsOut && !hasFlag(VX_EXTRACT_TEST))
        return VX_E_FILE_ACCESS_DENIED;

    const VXDate itemDate = job.stat.getModifyDate();
    applyMasks(job.stat);
    if (const VXUINT32 answer = askFilterListener(job); answer != VX_S_OK)
        return answer == VX_E_ABORT ? VX_E_ABORT : VX_S_SKIP_FILTERED;
    return compareWithExisting(job, itemDate);
}

void ExtractFile::applyMasks(VXStat& stat) const
{
    // The creation mask limits what the archive asks for, but not what the user adds.
    const VXUINT32 mask = m_options->getAttributeMask() & ~vxAttributesOfMode(FileSystem::getCreationMask());
    if (stat.has(VX_STAT_ATTRIBUTES))
        stat.setAttributes((stat.getAttributes() & mask) | m_options->getAttributeAdd());

    const auto keepIf = [&](bool wanted, VXUINT16 field) { stat.setUsageMask(0, wanted ? 0 : field); };
    const VXUINT16 dates = m_options->getTimeMask();
    keepIf(dates & VX_DATE_ACCESS, VX_STAT_ACCESS_DATE);
    keepIf(dates & VX_DATE_MODIFY, VX_STAT_MODIFY_DATE);
    keepIf(dates & VX_DATE_CREATE, VX_STAT_CREATE_DATE);
    keepIf(hasOption(VX_ITEM_OPTION_USER_ID), VX_STAT_USER_ID);
    keepIf(hasOption(VX_ITEM_OPTION_GROUP_ID), VX_STAT_GROUP_ID);
}

VXUINT32 ExtractFile::askFilterListener(Job& job)
{
    if (auto* renamer = vx_qi<VXItemFilterListener2>(m_listener))
        return renamer->onFilterItem2(m_request.reader, job.target, job.stat, VXItemFilterListener::FILTER_EXTRACT);
    if (m_listener)
        return m_listener->onFilterItem(m_request.reader, job.target, job.stat, VXItemFilterListener::FILTER_EXTRACT);
    return VX_S_OK;
}

VXUINT32 ExtractFile::compareWithExisting(const Job& job, const VXDate& itemDate) const
{
    const VX_PROCESS_MODE mode = m_options->getProcessMode();
    const VX_OVERWRITE overwrite = m_options->getOverwrite();
    if (mode == VX_PROCESS_MODE_ALL && overwrite != VX_OVERWRITE_NEVER && overwrite != VX_OVERWRITE_NO)
        return VX_S_OK;

    VXStat existing;
    if (job.target.isEmpty() || !getExistingStat(existing, job.target))
        return mode == VX_PROCESS_MODE_FRESHEN ? VX_S_SKIP_NOT_FOUND : VX_S_OK;
    // An earlier entry of the same name: the later one is the newer copy, as appending to an archive means.
    if (isEarlierCopy(job))
        return VX_S_OK;
    if (mayWriteIntoSpecial(job) && vxIsSpecialFile(existing) && !m_destination.wasExtracted(job.target))
        return VX_S_OK;
    if (mode == VX_PROCESS_MODE_ALL)
        return VX_S_SKIP_EXISTS;
    if (existing.getModifyDate() == itemDate)
        return VX_S_SKIP_SAME_DATE;
    return existing.getModifyDate() > itemDate ? VX_S_SKIP_NEWER : VX_S_OK;
}

VXUINT32 ExtractFile::checkTargetFolder(Job& job)
{
    if (const VXUINT32 status = checkTargetFile(job); status != VX_S_OK)
        return status;
    if (const VXUINT32 status = hasFlag(VX_EXTRACT_TEST) ? VX_S_OK : removeEarlierFile(job); status != VX_S_OK)
        return status;
    if (hasFlag(VX_EXTRACT_NO_FOLDER_PROMPT | VX_EXTRACT_TEST) || !m_listener || alwaysOverwrites() ||
        m_options->getProcessMode() != VX_PROCESS_MODE_ALL || job.target.isEmpty())
        return VX_S_OK;

    for (VXStat existing; getExistingStat(existing, job.target);) {
        m_destination.checkParent(job.target);
        VXString newName;
        if (!isEarlierCopy(job)) {
            if (const VXUINT32 answer = askListener(job, existing, newName); answer != VX_S_OK)
                return answer;
        }
        if (newName.isEmpty() || newName == job.target) {
            m_destination.noteRemoved();
            return existing.isFolder() || g_pFileSystem->deleteFile(job.target) ? VX_S_OK : VX_E_FILE_CANNOT_DELETE;
        }
        job.target = newName;
    }
    return VX_S_OK;
}

bool ExtractFile::alwaysOverwrites() const
{
    const VX_OVERWRITE overwrite = m_options->getOverwrite();
    return overwrite == VX_OVERWRITE_YES || overwrite == VX_OVERWRITE_ALWAYS;
}

bool ExtractFile::mayWriteIntoSpecial(const Job& job) const
{
    return hasOption(VX_ITEM_OPTION_SPECIAL_AS_DATA) && !vxIsSpecialFile(job.stat);
}

void ExtractFile::openTargetFile(Job& job, TargetFile& target)
{
    try {
        openOrAsk(job, target);
    } catch (const VXException& failure) {
        reportTempFolderRefused(job, target, failure);
        throw;
    }
    reportGivenUp(job, target);
    // A file that takes the place of another is what the name leads to only once it is committed or kept.
    if (target.isOwn() && !target.takesPlaceLater())
        noteCreated(job);
}

void ExtractFile::commitTarget(const Job& job, TargetFile& target, const VXStat* stat)
{
    const bool takesPlace = target.takesPlaceLater();
    try {
        target.commit(stat);
    } catch (...) {
        reportGivenUp(job, target);
        throw;
    }
    reportGivenUp(job, target);
    if (takesPlace)
        noteCreated(job);
    reportModeNotKept(job.item, job.target, target.modeNotKept());
}

void ExtractFile::reportModeNotKept(VXArchiveItem* item, VXCSTR name, const std::optional<ModeNotKept>& notKept) const
{
    if (notKept)
        m_progress.result(item, VX_PROGRESS_MODE_NOT_KEPT, name,
                          notKept->asked << VX_MODE_NOT_KEPT_ASKED_SHIFT | notKept->kept);
}

void ExtractFile::keepTarget(const Job& job, TargetFile& target)
{
    const bool takesPlace = target.takesPlaceLater();
    const bool kept = target.keep();
    reportGivenUp(job, target);
    if (kept && takesPlace)
        noteCreated(job);
}

void ExtractFile::reportTempFolderRefused(const Job& job, const TargetFile& target, const VXException& failure) const
{
    if (target.refusedTempFolder().isEmpty())
        return;
    const VXUINT32 status = failure.getStatus();
    const auto* file = dynamic_cast<const VXFileException*>(&failure);
    const VXUINT32 cause = status == VX_E_FILE_DISK_FULL || status == VX_E_FILE_QUOTA || !file ? VX_E_FILE_DISK_FULL
                                                                                               : file->getSystemError();
    m_progress.result(job.item, VX_PROGRESS_TEMP_FOLDER_REFUSED, target.refusedTempFolder(), cause);
}

void ExtractFile::reportGivenUp(const Job& job, TargetFile& target) const
{
    if (target.gaveUpOld())
        m_progress.result(job.item, VX_PROGRESS_OLD_FILE_GIVEN_UP, job.target, VX_E_FILE_DISK_FULL);
}

void ExtractFile::keepDamagedTarget(const Job& job, TargetFile& target, VXUINT32 status)
{
    if (target.exists() && m_progress.result(job.item, VX_PROGRESS_DAMAGED_DATA, job.target, status) != VX_E_ABORT)
        keepTarget(job, target);
}

bool ExtractFile::isEarlierCopy(const Job& job) const
{
    return isEarlierCopy(job.target, job.named);
}

bool ExtractFile::isEarlierCopy(VXCSTR target, const VXArchiveItem* named) const
{
    return m_pathsRepeat && named && m_destination.wasCreated(target, pathOf(*named).c_str());
}

/// A file that an earlier entry of this path made gives way to the folder that the archive has since made of it.
VXUINT32 ExtractFile::removeEarlierFile(const Job& job)
{
    // The target of a folder may end in a slash, which no file has.
    std::wstring_view path = vxView(job.target);
    while (path.size() > 1 && path.ends_with(L'/'))
        path.remove_suffix(1);
    const VXString file(path);
    VXStat existing;
    if (!isEarlierCopy(file, job.named) || !FileSystem::getEntryStat(existing, file) || existing.isFolder())
        return VX_S_OK;
    m_destination.checkParent(file);
    m_destination.noteRemoved();
    return g_pFileSystem->deleteFile(file) ? VX_S_OK : VX_E_FILE_CANNOT_DELETE;
}

void ExtractFile::noteCreated(const Job& job)
{
    if (m_pathsRepeat && job.named)
        m_destination.noteCreated(job.target, pathOf(*job.named).c_str());
}

/// Without the slash of a folder, so that a folder and a file of one path are entries of the same path.
VXString ExtractFile::pathOf(const VXArchiveItem& item)
{
    const VXString path = item.getPath();
    std::wstring_view text = vxView(path);
    while (text.ends_with(L'/'))
        text.remove_suffix(1);
    return VXString(text);
}

void ExtractFile::openOrAsk(Job& job, TargetFile& target)
{
    if (mayWriteIntoSpecial(job) && target.openSpecial(job.target))
        return;

    VXUINT32 status = target.create(job.target, job.stat);
    // What an earlier entry of this path made is replaced by name, and never written into: it may have other names.
    if (status == VX_E_FILE_EXISTS && isEarlierCopy(job))
        status = target.replace(job.target, job.stat);
    else if (status == VX_E_FILE_EXISTS && m_destination.madeFolder(job.target))
        status = createBesideMadeFolder(job, target);
    if (status == VX_E_FILE_EXISTS) {
        const bool takesAll = m_options->getProcessMode() == VX_PROCESS_MODE_ALL;
        if (!takesAll || alwaysOverwrites())
            status = overwrite(job, target);
        const bool denied = status == VX_E_FILE_ACCESS_DENIED && hasFlag(VX_EXTRACT_PROMPT_DENIED);
        if (takesAll && m_listener && (status == VX_E_FILE_EXISTS || denied))
            return askToReplace(job, target);
    }
    if (status != VX_S_OK && status != VX_E_FILE_EXISTS)
        vxRaiseFile(status, job.target);
}

/// A file or a link of the path of a folder that this run made, for entries in it, is neither asked about nor put in
/// its place: it takes a numbered name, which is said with the status of such a name, as the target and not the
/// entry is renamed.
VXUINT32 ExtractFile::createBesideMadeFolder(Job& job, TargetFile& target)
{
    const VXUINT32 status = createNumbered(job, target);
    if (status == VX_S_OK)
        vxCheckAbort(m_progress.result(job.item, VX_PROGRESS_INVALID_ITEM_NAME, job.target, VX_S_INCREMENT_NAME));
    return status;
}

VXUINT32 ExtractFile::overwrite(Job& job, TargetFile& target) const
{
    const VXUINT32 status = target.overwrite(job.target, job.stat);
    if (status == VX_E_FILE_ACCESS_DENIED && alwaysOverwrites())
        return target.replace(job.target, job.stat);
    // A link cannot be made where the old file could not be removed.
    return status == VX_E_FILE_EXISTS ? VX_E_FILE_ACCESS_DENIED : status;
}

void ExtractFile::askToReplace(Job& job, TargetFile& target)
{
    VXUINT32 status = VX_E_FILE_EXISTS;
    while (status == VX_E_FILE_EXISTS) {
        VXStat existing;
        getExistingStat(existing, job.target);
        VXString newName;
        const VXUINT32 answer = vxCheckAbort(askListener(job, existing, newName));
        if (answer == VX_S_INCREMENT_NAME) {
            status = createNumbered(job, target);
        } else if (answer != VX_S_OK) {
            status = VX_S_SKIP_EXISTS;
        } else if (newName.isEmpty()) {
            status = target.replace(job.target, job.stat);
            break;
        } else {
            job.target = newName;
            if (mayWriteIntoSpecial(job) && target.openSpecial(job.target))
                return;
            status = target.create(job.target, job.stat);
        }
    }
    if (status != VX_S_OK)
        vxRaiseFile(status, job.target);
}

VXUINT32 ExtractFile::askListener(const Job& job, const VXStat& existing, VXString& newName)
{
    return m_listener->onReplaceItem(m_request.reader, job.target, existing, job.stat,
                                     VXItemFilterListener::FILTER_EXTRACT, newName);
}

void ExtractFile::createFolder(const Job& job)
{
    if (job.climbsOut)
        vxRaiseFile(VX_E_FILE_ACCESS_DENIED, job.target);
    m_destination.checkFolder(job.target);
    const bool isNew = !g_pFileSystem->isFolder(job.target);
    if (!g_pFileSystem->createFolder(job.target, &job.stat))
        vxRaiseSystemError(job.target, errno);
    if (isNew) {
        m_destination.noteFolderMade(job.target);
        noteCreated(job);
    }
    if (job.item->hasFlag(VX_ITEM_FLAG_VIRTUAL))
        return;

    if (const auto identity = FileSystem::getFileIdentity(job.target, FileSystem::Links::follow)) {
        m_folderStatList.push_back({job.stat, *identity});
        m_folderStatList.back().stat.setName(job.target);
    }
}

VXUINT32 ExtractFile::reportItem(const Job& job)
{
    if (!m_itemTotal)
        return VX_S_OK;
    const VX_PROGRESS kind = hasFlag(VX_EXTRACT_TEST) ? VX_PROGRESS_TEST_ARCHIVE : VX_PROGRESS_EXTRACT_ARCHIVE;
    return m_progress.step(job.item, kind, job.target, ++m_itemsReported, *m_itemTotal);
}

VXUINT32 ExtractFile::reportUnresolvedLink(VXArchiveItem* item) const
{
    return m_progress.result(item, VX_PROGRESS_RESOLVE_LINK, nullptr, VX_E_FAIL);
}
