/*
 * Turns the engine's questions about the segments of a split archive into console prompts and maps
 * the replies to status codes. Each callback runs its question through ask, which checks the
 * shared abort flag on both sides. Refusing to name a folder or insert a disk sets that flag and
 * so ends the whole run.
 */
#include "BREVIKC/commands/listeners/SplitListener.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXStream.h>

namespace {

constexpr VXCHAR kBackupSetLabel[] = L"VXBACK# ";

/// Runs a question unless the run is being aborted, which the question itself may begin.
template <class Question>
VXUINT32 ask(Question question)
{
    // The second check matters when the question itself sets the flag: onNeedDirectory returns
    // VX_S_OK after a refusal, and the engine still receives VX_E_ABORT.
    const VXUINT32 answer = g_abort ? VX_E_ABORT : answerEngine(question);
    return g_abort ? VX_E_ABORT : answer;
}

bool needsDisk(const VXString& folder, bool forWriting)
{
    if (folder.isEmpty() || g_pFileSystem->getDriveType(folder) != VX_DRIVE_REMOVABLE)
        return false;
    // For writing, a removable drive is enough. For reading, its label must also carry the backup
    // prefix; otherwise the segments are taken to be plain files and a folder is asked for.
    if (forWriting)
        return true;
    VXString label;
    g_pFileSystem->getVolumeLabel(label, folder);
    return label.startsWith(kBackupSetLabel);
}

bool askForDisk(VXUINT32 segment)
{
    // Segments count from 0 and the prompts from 1, so segment 2 is asked for as disk 3. The
    // last-segment value is a marker, not a number, and has its own prompt.
    return segment == VX_SEEK_SEGMENT_LAST ? getInput().promptInsertLastDisk()
                                           : getInput().promptInsertDisk(segment + 1);
}

bool askForFolder(VXUINT32 segment, bool forWriting, VXString& folder)
{
    const VXString answer = getInput().promptSegmentLocation(segment + 1, forWriting, segment == VX_SEEK_SEGMENT_LAST);
    // An empty answer is a refusal and leaves the folder as it was.
    if (!answer.isEmpty())
        folder = answer;
    return !answer.isEmpty();
}

VXCSTR describeError(VX_SPLIT_ERROR error)
{
    switch (error) {
    case VX_SPLIT_ERROR_VOLUME_FULL:
        return L"This disk is full. Please try another disk.";
    case VX_SPLIT_ERROR_VOLUME_USED:
        return L"This disk has already been used during this zipping session. Insert a different disk.";
    case VX_SPLIT_ERROR_WRITE_PROTECTED:
        return L"This disk is write-protected. Please remove the write-protection and try again.";
    case VX_SPLIT_ERROR_FORMAT_FAILED:
        return L"The disk could not be formatted.";
    case VX_SPLIT_ERROR_WIPE_FAILED:
        return L"The disk could not be wiped.";
    // Errors without a text are passed over in silence: onDisplayError prints nothing and returns
    // VX_S_OK.
    default:
        return nullptr;
    }
}

} // namespace

VXUINT32 SplitListener::onNeedDirectory(VXUINT32 segment, VXBOOL wantDisk, VXCSTR, VXString& folder)
{
    return ask([&] {
        if (m_options.headerFlag)
            failCommand(ERR_CANNOT_MODIFY_SPLIT);
        if (!(needsDisk(folder, wantDisk) ? askForDisk(segment) : askForFolder(segment, wantDisk, folder)))
            g_abort = true;
        return VX_S_OK;
    });
}

VXUINT32 SplitListener::onDisplayError(VX_SPLIT_ERROR error)
{
    return ask([&] {
        if (error == VX_SPLIT_ERROR_NEEDS_FORMAT)
            return getInput().promptFormatDisk() ? VX_S_OK : VX_E_CANCEL;
        if (const VXCSTR text = describeError(error))
            printErrorFormat(text);
        return VX_S_OK;
    });
}

VXUINT32 SplitListener::askOverwrite(VXCSTR, VXBOOL& all)
{
    return ask([&] {
        // The force option answers as the user's "all" would, without a prompt. The flag is
        // written for that answer alone; a plain yes leaves it untouched.
        switch (m_options.getOptInt32(VX_OPT_FORCE_SPAN) ? OverwriteAnswer::all
                                                         : getInput().promptDiskFromPreviousBackup()) {
        case OverwriteAnswer::all:
            all = true;
            [[fallthrough]];
        case OverwriteAnswer::yes:
            return VX_S_OK;
        case OverwriteAnswer::no:
            return VX_E_CANCEL;
        default:
            return VX_E_ABORT;
        }
    });
}
