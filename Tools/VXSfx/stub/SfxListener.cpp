/*
 * Answers the archiver's call-backs during an extraction: it prints what became of an item, asks
 * on the terminal for a passphrase or leave to overwrite, and skips device files. A file's
 * checksum result comes in an event of its own and is held until the file's end event, where the
 * two become one line. A failure and an ended input each set a flag that is not cleared again, and
 * main turns these flags into the exit code.
 */
#include "SfxListener.h"

#include "Terminal.h"

#include <Arcavel/VXArchiveItem.h>

#include <cctype>
#include <cstdio>

#include <sys/stat.h>

namespace {

constexpr VXUINT32 kPassphraseAttempts = 3;

/// Whether the item was left out because the options or the user wanted that.
bool isSkip(VXUINT32 result)
{
    // The range includes both its bounds, so this relies on the numeric order of the skip codes.
    return result == VX_S_SKIP || (result >= VX_S_SKIP_NOT_FOUND && result <= VX_S_SKIP_FILTERED);
}

} // namespace

void SfxListener::reportFailure(VXCSTR name, VXUINT32 status)
{
    m_failed = true;
    // Empties stdout first, so that the failure comes after the lines already printed when both
    // streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "    Failed: %s: %s\n", printable(name).c_str(), vxNarrow(vxGetErrorMessage(status)).c_str());
}

void SfxListener::reportItem(VXCSTR name, VXUINT32 result)
{
    if (result == VX_S_OK || isSkip(result))
        std::printf("%s: %s\n", result == VX_S_OK ? "Extracting" : "  Skipping", printable(name).c_str());
    else
        reportFailure(name, result);
}

VXUINT32 SfxListener::onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR, VXUINT64)
{
    // Without this, a file that brings no checksum event would inherit the result of the one
    // before.
    if (kind == VX_PROGRESS_EXTRACT_FILE)
        m_checkResult = VX_S_OK;
    return VX_S_OK;
}

VXUINT32 SfxListener::onProgressEnd(VXArchiveRootFolder*, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                    VXUINT32 result)
{
    // An extraction that itself ends well still counts as failed if its checksum did not match; an
    // error of the extraction takes precedence.
    if (kind == VX_PROGRESS_CHECKSUM)
        m_checkResult = result;
    else if (kind == VX_PROGRESS_EXTRACT_FILE)
        reportItem(text, result == VX_S_OK ? m_checkResult : result);
    else if (kind == VX_PROGRESS_RESOLVE_LINK && result != VX_S_OK)
        reportFailure(item->getPath(), result);
    return VX_S_OK;
}

VXUINT32 SfxListener::onNeedPassword(VXArchiveRootFolder*, const VXStat& stat, VXUINT32 request, VXUINT32,
                                     VXUINT32 retry, VXBuffer& password, VXPtr<VXCertificateStore>*)
{
    // Retries 0, 1 and 2 ask; retry 3 gives up without a question.
    if (retry >= kPassphraseAttempts)
        return VX_E_CANCEL;
    const std::string subject = request & VX_PASSWORD_FOR_ARCHIVE ? "the archive" : printable(stat.getName());
    const auto answer = ask((retry > 0 ? "Wrong passphrase. " : "") + ("Passphrase for " + subject + ": "), true);
    if (!answer) {
        m_inputEnded = true;
        return VX_E_ABORT;
    }
    if (answer->isEmpty())
        return VX_E_CANCEL;
    password = *answer;
    return VX_S_OK;
}

VXUINT32 SfxListener::onFilterItem(VXArchiveRootFolder*, VXCSTR, VXStat& stat, FILTER_ACTION)
{
    // Whoever runs the archive has no options with which to ask for device files, or to refuse them.
    return S_ISBLK(stat.getMode()) || S_ISCHR(stat.getMode()) ? VX_S_SKIP : VX_S_OK;
}

VXUINT32 SfxListener::onReplaceItem(VXArchiveRootFolder*, VXCSTR name, const VXStat&, const VXStat&, FILTER_ACTION,
                                    VXString&)
{
    while (!m_overwritesAll) {
        const auto answer = ask("Overwrite " + printable(name) + "? (y)es, (n)o, (a)ll, (q)uit: ", false);
        if (!answer) {
            m_inputEnded = true;
            return VX_E_ABORT;
        }
        // A bare Enter means no. Only the first byte counts, in either case, so "Yes" is y, and an
        // unknown letter asks again.
        switch (answer->isEmpty() ? 'n' : std::tolower(answer->bytes().front())) {
        case 'y':
            return VX_S_OK;
        case 'n':
            return VX_S_SKIP;
        case 'a':
            // The break leaves only the switch; the loop's condition then ends the loop, and later
            // items are replaced without a question.
            m_overwritesAll = true;
            break;
        case 'q':
            return VX_E_ABORT;
        }
    }
    return VX_S_OK;
}
