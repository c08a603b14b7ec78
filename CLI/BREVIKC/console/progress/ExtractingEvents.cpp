// ZipProgress: extracting and testing items.

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/CodeTable.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/console/progress/FileLines.h"
#include "BREVIKC/console/progress/ZipProgress.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr CodeText kSkipLines[] = {
    {VX_S_SKIP, L"Skipped file: %1!s!"},
    {VX_S_SKIP_NOT_FOUND, L"Skipped file that does not exist: %1!s!"},
    {VX_S_SKIP_EXISTS, L"Skipping existing file: %1!s!"},
    {VX_S_SKIP_NEWER, L"Skipped existing file with newer date: %1!s!"},
    {VX_S_SKIP_SAME_DATE, L"Skipped existing file with newer date: %1!s!"},
};

/// A warning lets the extraction go on with the next item; an error stops it.
struct Failure {
    VXUINT32 result;
    MessageId message;
};

constexpr Failure kFailures[] = {
    {VX_S_NEED_PASSWORD, WARN_WRONG_PASSPHRASE},
    {VX_S_NEED_RECIPIENTS, WARN_RECIPIENT_NOT_FOUND},
    {VX_S_NEED_RECIPIENTS_OR_PASSWORD, WARN_WRONG_PASSPHRASE_OR_RECIPIENT},
    {VX_S_SKIP_ENCRYPTED, WARN_SKIPPING_ENCRYPTED},
    {VX_E_FILE_EXISTS, WARN_CANNOT_OPEN},
    {VX_E_FILE_PATH_NOT_FOUND, WARN_CANNOT_OPEN},
    {VX_E_FILE_ACCESS_DENIED, WARN_CANNOT_CREATE},
    {VX_E_FILE_SHARE_VIOLATION, WARN_CANNOT_CREATE},
    {VX_E_FILE_CANNOT_CREATE_DEVICE, WARN_CANNOT_CREATE},
    {VX_E_FILE_CANNOT_CREATE_LINK, WARN_CANNOT_CREATE},
    {VX_E_FILE_CANNOT_CREATE_PIPE, WARN_CANNOT_CREATE},
    {VX_E_FILE_LINK_LOOP, WARN_CANNOT_CREATE},
    {VX_E_FILE_CANNOT_CREATE_SOCKET, WARN_CANNOT_CREATE},
    {VX_E_FILE_IS_DIRECTORY, WARN_CANNOT_CREATE},
    {VX_E_FILE_NAME_TOO_LONG, WARN_CANNOT_CREATE},
    // What the system gives no closer reason for, such as a file where the target's path needs a folder.
    {VX_E_FILE_ERROR, WARN_CANNOT_CREATE},
    // An expander that cannot start on an entry's data found its header or dictionary damaged.
    {VX_E_COMPRESS_INIT, WARN_BAD_DATA},
    {VX_E_COMPRESS_BAD_DATA, WARN_BAD_DATA},
    {VX_E_COMPRESS_PREMATURE_END, WARN_UNEXPECTED_END},
    {VX_E_TAR_TRUNCATED, WARN_UNEXPECTED_END},
    {VX_E_ZIP_LOCAL_HEADER, WARN_BAD_HEADER},
    {VX_E_CRYPTO_NOT_FIPS, WARN_FIPS_SKIPPING_FILE},
    {VX_E_ZIP_UNSUPPORTED_METHOD, WARN_UNKNOWN_METHOD},
    {VX_E_RAR_ERROR, WARN_UNKNOWN_METHOD},
    {VX_E_7Z_METHOD, WARN_UNKNOWN_METHOD},
    {VX_E_LZH_UNSUPPORTED_METHOD, WARN_UNKNOWN_METHOD},
    {VX_E_FILE_WRITE_PROTECT, ERR_CANNOT_OPEN_FOR_WRITE},
    {VX_E_FILE_DISK_FULL, ERR_DISK_FULL},
    {VX_E_FILE_QUOTA, ERR_DISK_FULL},
    {VX_E_FILE_TIMEOUT, ERR_TIMEOUT},
    {VX_E_STREAM_SEGMENT_NOT_FOUND, ERR_EXTRACT_ABORTED},
};

VXString makeTargetItemName(const VXString& path)
{
    VXString name = g_pOptions->extractDestination;
    if (!name.isEmpty() && !name.endsWith(L'/'))
        name += L'/';
    return name + path;
}

MessageId checkWarning(VXUINT32 result)
{
    switch (result) {
    case VX_E_ARCHIVE_SIZE:
        return WARN_BAD_SIZE;
    case VX_E_ZIP_LOCAL_HEADER:
        return WARN_BAD_HEADER;
    default:
        return WARN_BAD_CRC;
    }
}

} // namespace

void ZipProgress::onExtractFileBegin()
{
    m_namePending = true;
    onCheckSum(VX_S_OK);
    m_checkSumKnown = false;
}

void ZipProgress::onExtractBegin(const Event& event)
{
    m_signerRule.reset();
    printPendingName(event);
    m_field.begin(RunningField::Mode::percent);
}

void ZipProgress::onCheckSum(VXUINT32 result)
{
    m_checkSumResult = result;
    m_verdictShown = false;
}

void ZipProgress::onCheckSumEnd(const Event& event, VXUINT32 result)
{
    onCheckSum(result);
    m_checkSumKnown = true;
    // A refusal is given while the engine can still keep the entry's file from taking the data as its own.
    if (result != VX_S_OK && isRefusedWarning(checkWarning(result))) {
        printPendingName(event);
        giveVerdict(event);
    }
}

void ZipProgress::onDamagedData(const Event& event, VXUINT32 result)
{
    // Refused, the damage is told now, while the engine can still keep the entry's data from its name.
    const auto* failure = std::ranges::find(kFailures, result, &Failure::result);
    if (failure != std::end(kFailures) && failure->message >= kWarningBase && isRefusedWarning(failure->message)) {
        printFinishLine();
        reportExtractFailure(event.text, result);
    } else {
        ++g_damagedFilesKept;
    }
}

void ZipProgress::onExtractFileEnd(const Event& event, VXUINT32 result)
{
    if (result == VX_S_OK) {
        printPendingName(event);
        giveVerdict(event);
        m_security.report(event.item, false);
    } else {
        printFinishLine();
        reportExtractFailure(event.text, result);
    }
    m_namePending = false;
    m_versionWarned = false;
}

void ZipProgress::onTempFolderRefused(const Event& event, VXUINT32 result)
{
    // A full folder ends the run as the item's failure, which names the folder in place of the item.
    if (result == VX_E_FILE_DISK_FULL)
        m_fullFolder = event.text;
    else
        reportWarning(WARN_INVALID_TEMP_FOLDER, withSystemReason(VXString(event.text), static_cast<int>(result)));
}

void ZipProgress::reportExtractFailure(VXCSTR name, VXUINT32 result)
{
    if (VXCSTR line = getCodeText(kSkipLines, result)) {
        printErrorFormat(line, vxShownText(vxView(name)));
        printErrorNewLine();
        return;
    }

    if (result == VX_E_CERT_OPEN_STORE)
        return stopRun(ERR_CANNOT_OPEN_CERTIFICATE, L"the certificate database");
    // The file would pass the largest size that the process may write (`ulimit -f`): no room on the disk mends that.
    if (result == VX_E_FILE_TOO_BIG)
        return stopRun(ERR_CANNOT_CREATE, withSystemReason(VXString(name), EFBIG));
    // Data that the expander cannot go on with end the run, but the entry where that happened is named first.
    if (result == VX_E_COMPRESS_PROCESS)
        reportWarning(WARN_BAD_DATA, name);

    const auto* failure = std::ranges::find(kFailures, result, &Failure::result);
    if (failure == std::end(kFailures)) {
        // An item that needs a later version is bound to fail in some unforeseen way.
        if (result != VX_S_SKIP_FILTERED && !m_versionWarned)
            stopRun(ERR_EXTRACT_ABORTED);
    } else if (failure->message >= kWarningBase) {
        reportWarning(failure->message, name);
    } else {
        const bool folderFull = failure->message == ERR_DISK_FULL && !m_fullFolder.isEmpty();
        stopRun(failure->message, folderFull ? m_fullFolder.c_str() : name);
    }
}

void ZipProgress::onVersionCheckResult(const Event& event, VXUINT32 version)
{
    printPendingName(event);
    const VXString text = vxTextFormatted(nullptr, L"%1!lu!.%2!lu!", version / 10, version % 10);
    if (!event.item)
        return stopRun(ERR_VERSION_NEEDED, text);
    reportWarning(WARN_VERSION_NEEDED, text);
    m_versionWarned = true;
}

void ZipProgress::onUnprotectedData(const Event& event)
{
    printPendingName(event);
    m_verdictShown = true;
    reportWarning(WARN_UNPROTECTED_DATA, event.item ? event.path() : VXString(archiveName()));
}

void ZipProgress::printPendingName(const Event& event)
{
    if (!m_namePending || !event.item || !isDisplayed(DISPLAY_DETAIL))
        return;
    printFinishLine();
    if (std::exchange(m_signerShown, false))
        printNewLine();
    printExtractingFile(event.text ? VXString(event.text) : makeTargetItemName(event.path()),
                        event.item->getCompressMethodID(), event.has(VX_ITEM_FLAG_FOLDER));
    m_namePending = false;
}

void ZipProgress::giveVerdict(const Event& event)
{
    if (std::exchange(m_verdictShown, true))
        return;
    // The entry's line is ended first, as where the warnings go elsewhere the next line would run on after it.
    if (m_checkSumResult != VX_S_OK) {
        printFinishLine();
        reportWarning(checkWarning(m_checkSumResult), event.path());
    } else if (showsRemarks())
        print(L" OK");
}
