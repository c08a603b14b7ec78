// Saving the archive of a command.

#include "BREVIKC/RunState.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/archive/PreviewStream.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/commands/listeners/SaveWatcher.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "core/ShownText.h"
#include "fs/FileSystem.h"
#include "text/TextFormat.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileException.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr StatusError kSaveErrors[] = {
    {VX_E_ABORT, ERR_USER_ABORT},
    {VX_E_OUT_OF_MEMORY, ERR_OUT_OF_MEMORY},
    {VX_E_STREAM_FULL, ERR_DISK_FULL},
    {VX_E_FILE_DISK_FULL, ERR_DISK_FULL},
    {VX_E_FILE_QUOTA, ERR_DISK_FULL},
    {VX_E_FILE_TIMEOUT, ERR_TIMEOUT},
    {VX_E_FILE_SHARE_VIOLATION, ERR_SHARE_VIOLATION},
    {VX_E_CRYPTO_NOT_FIPS, ERR_FIPS_ENCRYPTION},
    {VX_E_ARCHIVE_EMPTY, ERR_NOTHING_TO_DO},
    {VX_E_ZIP_TIMESTAMP, ERR_TIMESTAMP_FAILED},
};

/// Why a save fails for want of a time-stamp: the engine goes on without one unless the signer is out of its time.
constexpr VXCSTR kUnstampedSignerReason = L" (the signer's certificate is out of its time, and only a time-stamp could "
                                          L"vouch for the time of signing; without one the archive is not written)";

/// Whether `name` is a folder. A temporary file that has no name names its folder in a failure.
bool isFolder(const VXString& name)
{
    struct stat status {};
    return !name.isEmpty() && stat(vxNarrow(name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

/// `temporaryFolder` is where the new archive of format `type` is written before it takes the archive's place.
[[noreturn]] void failSave(const VXException& failure, VXCSTR archiveName, VX_ARCHIVE_TYPE type, VXCSTR temporaryFolder)
{
    stopIfAborted();
    if (reportDeferredError() || hasErrorStatus())
        endRun();
    const auto* file = dynamic_cast<const VXFileException*>(&failure);
    const MessageId error = errorOfStatus(failure.getStatus(), kSaveErrors, ERR_CANNOT_CREATE_ARCHIVE);
    // A full temporary folder is the one to make room in, not the archive's. A file that may grow no more is still
    // the archive's.
    const bool fillsFolder = failure.getStatus() == VX_E_FILE_DISK_FULL || failure.getStatus() == VX_E_FILE_QUOTA;
    if (file && fillsFolder && isFolder(file->getFileName()))
        failCommand(ERR_DISK_FULL, file->getFileName());
    // The largest file that the process may write (`ulimit -f`) is too small for the archive, wherever it was being
    // written; no room on a disk mends that.
    if (failure.getStatus() == VX_E_FILE_TOO_BIG)
        failCommand(ERR_CANNOT_CREATE_ARCHIVE, withSystemReason(archiveName, EFBIG));
    if (error == ERR_TIMESTAMP_FAILED)
        failCommand(error, VXString(archiveName) + kUnstampedSignerReason);
    if (file && failure.getStatus() == VX_E_ARCHIVE_CANNOT_MOVE_TEMP) {
        // With what stopped the copy to the archive's place, such as a full disk there.
        const auto cause = static_cast<int>(file->getSystemError());
        const VXString kept =
            cause ? file->getFileName() + L" (" + VXString(std::strerror(cause)) + L")" : file->getFileName();
        if (type == VX_ARCHIVE_TYPE_ZIP || type == VX_ARCHIVE_TYPE_ZIP_LOCAL)
            failCommand(ERR_CANNOT_RENAME_TEMP, kept);
        const VXString format = VXString(getArchiveTypeName(type, true)).toUpper();
        failCommandWithText(ERR_CANNOT_RENAME_TEMP,
                            vxTextFormatted(nullptr, kCannotRenameTempOfTypeText, format, vxShownText(vxView(kept))));
    }
    // With what the system gave as the reason, such as a folder that nobody may write in.
    if (const int cause = file ? static_cast<int>(file->getSystemError()) : 0;
        error == ERR_CANNOT_CREATE_ARCHIVE && cause) {
        const VXString reason = L" (" + VXString(std::strerror(cause)) + L")";
        // The folder to mend is the temporary one, where nothing could be written, not the archive's.
        if (temporaryFolder && *temporaryFolder && file->getFileName() == temporaryFolder) {
            reportWarning(WARN_INVALID_TEMP_FOLDER, VXString(temporaryFolder) + reason);
            failCommand(error, VXString(archiveName) + L" (" + VXString(std::strerror(cause)) + L": " +
                                   temporaryFolder + L")");
        }
        failCommand(error, VXString(archiveName) + reason);
    }
    failCommand(error, archiveName);
}

/// The volumes before the last of the split set whose last volume is `path`; none when it is an archive of one piece.
std::vector<VXString> earlierVolumesOf(VXSession* session, const VXString& path)
{
    VXUINT32 flags = 0;
    if (vxDetectArchiveFileEx(session, path, nullptr, &flags) != VX_ARCHIVE_TYPE_ZIP ||
        !(flags & VX_DETECT_MULTI_SEGMENT))
        return {};
    const std::wstring_view name = path.view();
    const size_t dot = name.rfind(L'.');
    const VXString base(dot == name.npos || name.find(L'/', dot) != name.npos ? name : name.substr(0, dot));
    std::vector<VXString> volumes;
    for (VXUINT32 number = 1;; ++number) {
        VXString volume = vxTextFormatted(nullptr, L"%1!s!.z%2!02lu!", base, number);
        if (!entryExists(volume))
            return volumes;
        volumes.push_back(std::move(volume));
    }
}

} // namespace

bool ZipFile::save()
{
    if ((m_archive->getArchiveFlags() & VX_ARCHIVE_FLAG_FLAT) &&
        m_archive->itemCount(VX_ITEM_FILES_AND_FOLDERS, true) > 1)
        failCommand(ERR_ONE_FILE_ONLY);
    stopIfAborted();

    const ScopedListener<SaveWatcher> watcher(m_context);
    try {
        if (m_options.preview)
            measure();
        else
            write();
    } catch (const VXException& failure) {
        failSave(failure, name(), m_type, m_archiveOptions->getTempPath());
    }
    stopIfAborted();
    return watcher->isComplete();
}

void ZipFile::protectExistingFile(VXCSTR path)
{
    // A temporary file cannot stand for several segments; a split set replaces the older one only once it is complete.
    if (!entryExists(path))
        return;
    m_archive->setArchiveFlags(m_archive->getArchiveFlags() |
                               (isSplitWanted() ? VX_ARCHIVE_FLAG_REPLACE_SET : VX_ARCHIVE_FLAG_TEMP_FILE));
    // An archive of one piece that takes the place of a split set takes that of all its volumes.
    if (!isSplitWanted())
        m_replacedVolumes = earlierVolumesOf(m_options.session, path);
}

void ZipFile::write()
{
    if (m_isStream) {
        m_archive->saveCopyStream(m_context, m_stream, m_type, m_archiveOptions, m_itemOptions, m_options.getSort());
        return;
    }
    if (isFresh())
        protectExistingFile(name());
    VXStat old;
    const bool updates = !isFresh() && g_pFileSystem->getFileStat(old, name());
    m_archive->save(m_context, name(), updates ? &old : nullptr, m_archiveOptions, m_itemOptions, m_options.getSort());
    for (const VXString& volume : std::exchange(m_replacedVolumes, {}))
        g_pFileSystem->deleteFile(volume);
    if (updates)
        warnIfStatusNotKept(old);
    printArchiveDate();
}

void ZipFile::warnIfStatusNotKept(const VXStat& old) const
{
    // A file system that cannot change modes or owners (FAT through FUSE) gives the new archive what it gives any new
    // file. The archive is whole all the same, so that is for the user to know, and not a failure.
    VXStat saved;
    if (!g_pFileSystem->getFileStat(saved, name()))
        return;
    const bool ownerKept =
        geteuid() != 0 || (saved.getUserID() == old.getUserID() && saved.getGroupID() == old.getGroupID());
    const VXUINT32 was = old.getMode() & ALLPERMS;
    const VXUINT32 now = saved.getMode() & ALLPERMS;
    // A self-extractor is given the execute bits of its read bits: that change is ours, not one that was lost.
    if ((now == was || (writesProgram() && now == vxModeOfProgram(was))) && ownerKept)
        return;
    reportModeNotKept(VXString(name()), was, now);
}

bool ZipFile::writesProgram() const
{
    const bool keepsStub = (m_archiveOptions->getFlags() & VX_ARCHIVE_OPTION_KEEP_SFX) &&
                           (m_archive->getArchiveFlags() & VX_ARCHIVE_FLAG_SFX);
    return keepsStub || m_archiveOptions->getSfxEngine();
}

void ZipFile::failWriting(const VXException& failure, VXCSTR made) const
{
    failSave(failure, made, VX_ARCHIVE_TYPE_ZIP, m_archiveOptions->getTempPath());
}

void ZipFile::measure()
{
    const auto preview = vxMake<PreviewStream>();
    m_archive->saveCopyStream(m_context, preview, m_type, m_archiveOptions, m_itemOptions, m_options.getSort());
    if (!isDisplayed(DISPLAY_DETAIL))
        return;
    if (m_options.multiThread)
        printNewLine();
    printFormat(L"The compressed file size would be: %1!llu! bytes\n", preview->tell());
}

void ZipFile::printArchiveDate() const
{
    // In the order of VX_ARCHIVE_DATE.
    constexpr VXCSTR kLines[] = {
        nullptr,
        L"\n* Archive date set to newest file's date: %1!s!\n",
        L"\n* Archive date set to oldest file's date: %1!s!\n",
        L"\n* Archive date retained: %1!s!\n",
    };
    const VX_ARCHIVE_DATE rule = m_archiveOptions->getArchiveDate();
    VXStat saved;
    if (rule < std::size(kLines) && kLines[rule] && isDisplayed(DISPLAY_DETAIL) &&
        g_pFileSystem->getFileStat(saved, name()))
        printFormat(kLines[rule], m_options.formatDate(saved.getModifyDate(), false));
}

bool ZipFile::isSplitWanted() const
{
    const VXUINT64 size = m_archiveOptions->getSegmentSize();
    return size != VX_SEGMENT_SIZE_NONE && size != VX_SEGMENT_SIZE_AUTO;
}
