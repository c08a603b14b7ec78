#include "BREVIKC/commands/Fix.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/OtherRuns.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/Input.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXZip.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

constexpr VXUINT32 kLongestTypedName = 1023;

constexpr StatusError kFixErrors[] = {
    {VX_E_ABORT, ERR_USER_ABORT},
    {VX_E_FAIL, ERR_READING_ZIP},
    {VX_E_FILE_ACCESS_DENIED, ERR_CANNOT_OPEN_FOR_WRITE},
    {VX_E_FILE_DISK_FULL, ERR_DISK_FULL},
    {VX_E_FILE_QUOTA, ERR_DISK_FULL},
    {VX_E_FILE_TOO_BIG, ERR_DISK_FULL},
};

VXString chooseFixedName(const ZipOptions& options)
{
    VXString name = options.fixArchiveName;
    if (name.isEmpty())
        name = VXString(getInput().getLine(L"Enter a new .ZIP file name (vxfixed): ", kLongestTypedName));
    if (name.isEmpty())
        return L"vxfixed.zip";

    // A bare dot is how to ask for no extension.
    const VXString extension(getExtension(name.view()));
    const bool isZip = !extension.isEmpty() && vxDetectArchiveFileExt(extension) == VX_ARCHIVE_TYPE_ZIP;
    return options.archiveExtension && !isZip && extension != L"." ? name + L".zip" : name;
}

/// The repaired archive, with the system's reason why it could not be written where one can be told: the file is
/// not to be written, or there is no making one in its folder. Nothing is added where the refusal is of its own.
VXString withCause(const VXString& output)
{
    const bool exists = entryExists(output);
    const VXString folder = getFolderOf(output.view());
    const VXString checked = exists ? output : folder.isEmpty() ? VXString(L".") : folder;
    if (access(vxNarrow(checked).c_str(), exists ? W_OK : W_OK | X_OK) == 0)
        return output;
    return output + L" (" + VXString(std::strerror(errno)) + L")";
}

} // namespace

void fixArchive(ZipFile& zip)
{
    VXUINT32 status = VX_S_OK;
    if (!vxCreateFileStream(zip.name(), VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING, &status))
        failCommand(ERR_CANNOT_OPEN, zip.name());

    const VXString output = chooseFixedName(zip.options());
    const std::unique_ptr<ChangeLock> hold = holdWrittenFileAgainstOtherRuns(output);
    zip.attachReporter(zip.name(), VX_ARCHIVE_TYPE_ZIP);
    // A repair asks for no passphrase: encrypted entries are checked with the one given, and copied unchecked without.
    if (zip.options().password.isEmpty())
        zip.context()->setPasswordListener(nullptr);
    status = vxCreateZipFix(zip.options().session)->fixArchiveFile(zip.context(), zip.name(), output);
    // An interrupt that the repair did not see came once the repaired archive had its name, too late to undo it.
    if (status == VX_E_ABORT)
        stopIfAborted();
    // The file that is there cannot be replaced: another's, in a folder where only owners remove files.
    if (status == VX_E_FILE_ACCESS_DENIED || status == VX_E_FILE_CANNOT_DELETE)
        failCommand(ERR_CANNOT_OPEN_FOR_WRITE, withCause(output));
    if (status != VX_S_OK)
        failCommand(errorOfStatus(status, kFixErrors, ERR_CANNOT_CREATE_ARCHIVE), output);
}
