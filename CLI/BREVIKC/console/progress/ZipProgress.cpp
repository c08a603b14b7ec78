/*
 * Turns the engine's progress events into console lines, counters and warnings, and answers
 * whether the work may go on. onProgressBegin, onProgress and onProgressEnd pack their arguments
 * into an Event and pass it through answer() to begin(), advance() and end(), which choose a
 * handler by the event's kind. Handlers return no result: they stop the run through stopRun(),
 * which sets globals that answer() reads afterwards. State set by one event is read by later ones,
 * such as the link result or the timestamp authority, so the order of events matters.
 */
#include "BREVIKC/console/progress/ZipProgress.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/CodeTable.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/SettingValues.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"

ZipProgress::ZipProgress(OptionId command, VX_ARCHIVE_TYPE archiveType, VXCSTR archiveFile)
    : m_command(command), m_archiveType(archiveType), m_archiveFile(archiveFile), m_security(archiveType),
      m_verdictShown(archiveType == VX_ARCHIVE_TYPE_OPENPGP)
{}

// The three progress callbacks run their handlers through here. Once the run is aborted no handler
// is called, and an abort that the handler itself causes is answered on the same call, because the
// flags are read again after it.
template <class Handler>
VXUINT32 ZipProgress::answer(Handler handler)
{
    if (g_abort)
        return VX_E_ABORT;
    return answerEngine([&] {
        handler();
        // Item data may follow on the same descriptor.
        if (m_command == CMD_CONSOLE || m_command == CMD_PRINT)
            printFlush();
        return g_abort || g_memAbort ? VX_E_ABORT : VX_S_OK;
    });
}

VXUINT32 ZipProgress::onProgressBegin(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                      VXUINT64 total)
{
    // The signers are judged when the literal data begins, so setObject must have passed on the
    // signatures by then. A broken rule answers VX_E_FAIL.
    if (kind == VX_PROGRESS_PGP_LITERAL_DATA && !g_abort)
        return answerEngine([this] { return m_signerRule.enforce() ? VX_S_OK : VX_E_FAIL; });
    return answer([&] { begin({kind, root, item, text}, total); });
}

VXUINT32 ZipProgress::onProgress(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                 VXUINT64 done, VXUINT64 total)
{
    return answer([&] {
        // No counter may be drawn into the data that these commands send out.
        if (m_command != CMD_CONSOLE && m_command != CMD_PRINT)
            advance({kind, root, item, text}, done, total);
    });
}

VXUINT32 ZipProgress::onProgressEnd(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                    VXUINT32 result)
{
    return answer([&] {
        // A link result holds just for an item end that follows at once. Other ends clear it here,
        // before end() may set it anew for VX_PROGRESS_SAVE_ITEM_LINK.
        if (kind != VX_PROGRESS_SAVE_ITEM)
            m_linkResult = VX_S_OK;
        end({kind, root, item, text}, result);
    });
}

void ZipProgress::setObject(VXArchiveRootFolder*, VXArchiveItem* item, VX_PROGRESS kind, VXUINT32 objectId,
                            VXObject* object)
{
    // The security lines take objects from events of every kind, while the signer rule counts
    // signatures from VX_PROGRESS_OBJECT_READ alone.
    m_security.setObject(item, objectId, object);
    const auto* signatures = vx_qi<VXAuthenticationInformation>(object);
    if (signatures && kind == VX_PROGRESS_OBJECT_READ)
        m_signerRule.addSignatures(*signatures);
}

void ZipProgress::begin(const Event& event, VXUINT64 total)
{
    switch (event.kind) {
    case VX_PROGRESS_COMPRESS:
    case VX_PROGRESS_WRITE:
        return beginField(event, total);
    case VX_PROGRESS_ENCRYPT:
        return onEncryptBegin(event, total);
    case VX_PROGRESS_STORE:
        return onStoreBegin();
    case VX_PROGRESS_ADD_ITEM:
        return onAddItemBegin(event);
    case VX_PROGRESS_ADD_OPEN_FILE:
        printFinishLine();
        printFormat(L"Adding Open File: %1!s!\n", vxShownText(vxView(event.text)));
        // After its own line an open file takes the same path as an ordinary one, so its content
        // type and item line are handled alike.
        return onSaveItemBegin(event);
    case VX_PROGRESS_SAVE_ITEM:
        return onSaveItemBegin(event);

    case VX_PROGRESS_EXTRACT:
        return onExtractBegin(event);
    case VX_PROGRESS_EXTRACT_FILE:
    case VX_PROGRESS_TEST_FILE:
        return onExtractFileBegin();
    case VX_PROGRESS_CHECKSUM:
        return onCheckSum(VX_E_ARCHIVE_CHECKSUM);

    case VX_PROGRESS_DIR_LOAD:
        return onDirLoadBegin(total);
    case VX_PROGRESS_DIR_SAVE:
        return beginDirectory(L"Saving Archive : ", total);
    case VX_PROGRESS_DELETE_SOURCE:
        // Counted up by reportSourceKept and read when the move ends, so it has to start anew for
        // each move.
        m_sourcesKept = 0;
        return announce(L"\nMoving %1!llu! files...\n", total);
    case VX_PROGRESS_CLEAR_ARCHIVE_BIT:
        return announce(L"\nClearing archive attributes from %1!llu! files...", total);
    case VX_PROGRESS_WIPE:
        // With progress shown, the trailing blank separates the name from the counter that follows
        // it.
        return beginStep(isDisplayed(DISPLAY_PROGRESS) ? L"Shredding File: %1!s! " : L"Shredding File: %1!s!",
                         event.text);
    case VX_PROGRESS_FORMAT_DISK:
        return beginStep(L"\nFormatting %1!s! ", event.text);

    case VX_PROGRESS_SIGNATURE_CHECK:
        return onCAVCheckBegin(event);
    case VX_PROGRESS_TIMESTAMP_REQUEST:
        return printFormat(L"Performing timestamp: %1!s!", event.text);
    case VX_PROGRESS_TIMESTAMP_CHECK:
        // Kept for onTSSignCheckEnd, which takes the time from its event but the authority from
        // here.
        m_timestampAuthority = event.text;
        return;
    default:
        return;
    }
}

void ZipProgress::advance(const Event& event, VXUINT64 done, VXUINT64 total)
{
    switch (event.kind) {
    case VX_PROGRESS_DIR_LOAD:
    case VX_PROGRESS_DIR_SAVE:
        // Directory events redraw the counter just when a percentage is in use for them; the kinds
        // below have no such condition.
        if (!m_directoryPercent)
            return;
        [[fallthrough]];
    case VX_PROGRESS_COMPRESS:
    case VX_PROGRESS_WRITE:
    case VX_PROGRESS_ENCRYPT:
    case VX_PROGRESS_EXTRACT:
    case VX_PROGRESS_STORE:
    case VX_PROGRESS_WIPE:
    case VX_PROGRESS_FORMAT_DISK:
        return m_field.update(done, total);
    default:
        return;
    }
}

void ZipProgress::end(const Event& event, VXUINT32 result)
{
    const bool failed = result != VX_S_OK;
    switch (event.kind) {
    case VX_PROGRESS_COMPRESS:
    case VX_PROGRESS_WRITE:
    case VX_PROGRESS_ENCRYPT:
    case VX_PROGRESS_EXTRACT:
    case VX_PROGRESS_STORE:
        return endField();
    case VX_PROGRESS_ADD_ITEM:
        return onAddItemEnd(event, result, m_itemFlags & VX_ITEM_FLAG_COPIED);
    case VX_PROGRESS_SAVE_ITEM:
        return onSaveItemEnd(event, result);
    case VX_PROGRESS_SAVE_ITEM_LINK:
        return onSaveItemLinkResult(event, result);
    case VX_PROGRESS_SOURCE_SHRANK:
        return reportWarning(WARN_FILE_SHRANK, event.path());
    case VX_PROGRESS_OLD_FILE_GIVEN_UP:
        return reportWarning(WARN_OLD_FILE_GIVEN_UP, VXString(event.text));
    case VX_PROGRESS_TEMP_FOLDER_REFUSED:
        return onTempFolderRefused(event, result);
    // For this kind the result is not an error code but two modes in one number: the shifted part
    // is the mode asked for, the masked part the mode the file has.
    case VX_PROGRESS_MODE_NOT_KEPT:
        return reportModeNotKept(VXString(event.text), result >> VX_MODE_NOT_KEPT_ASKED_SHIFT,
                                 result & VX_MODE_NOT_KEPT_HAS_MASK);
    case VX_PROGRESS_PGP_UNPROTECTED_DATA:
        return onUnprotectedData(event);
    case VX_PROGRESS_SAVE_ARCHIVE:
        if (m_archiveType == VX_ARCHIVE_TYPE_OPENPGP)
            m_security.report(event.item, true);
        return;

    case VX_PROGRESS_EXTRACT_FILE:
    case VX_PROGRESS_TEST_FILE:
        return onExtractFileEnd(event, result);
    case VX_PROGRESS_EXTRACT_ARCHIVE:
    case VX_PROGRESS_TEST_ARCHIVE:
        // Sets the error code without g_abort, so this event is not answered with an abort on that
        // account.
        if (result == VX_E_ZIP_STREAMING_UNKNOWN_LENGTH)
            g_progressErrorCode = ERR_EXTRACT_ABORTED;
        return;
    case VX_PROGRESS_CHECKSUM:
        return onCheckSumEnd(event, result);
    case VX_PROGRESS_DAMAGED_DATA:
        return onDamagedData(event, result);
    case VX_PROGRESS_VERSION_CHECK:
        return onVersionCheckResult(event, result);
    case VX_PROGRESS_RESOLVE_LINK:
        if (failed)
            reportWarning(WARN_UNRESOLVED_LINK, event.path());
        return;
    case VX_PROGRESS_INVALID_ITEM_NAME:
        if (result == VX_E_ARCHIVE_TOO_DEEP || result == VX_E_ZIP_CENTRAL_HEADER)
            return reportRefusedItem(event, result);
        // An extraction that numbers the target, and not the entry, names the target.
        if (result == VX_S_INCREMENT_NAME)
            reportWarning(WARN_NAME_CHANGED, event.text);
        else if (event.item)
            reportWarning(WARN_NAME_CHANGED, event.path());
        return;
    case VX_PROGRESS_ADD_FILE:
        // A second file for a name that another file of the command takes: it is left out.
        if (result == VX_E_ARCHIVE_DUPLICATE_ITEM)
            reportWarning(WARN_FILE_EXISTS, VXString(event.text) + L" as " + event.path());
        return;

    case VX_PROGRESS_ARCHIVE_LAYOUT:
        return onArchiveLayout(event, result);
    case VX_PROGRESS_DIR_LOAD:
        return onDirLoadEnd(event, result);
    case VX_PROGRESS_DIR_SAVE:
        return onDirSaveEnd(result);
    case VX_PROGRESS_DELETE_SOURCE:
        return m_sourcesKept == 0 ? announce(L"Move finished\n")
                                  : announce(L"Move finished; files left in place: %1!llu!\n", m_sourcesKept);
    case VX_PROGRESS_DELETE_SOURCE_FILE:
        // A folder may well hold files that were not moved.
        if (failed && !event.has(VX_ITEM_FLAG_FOLDER))
            reportSourceKept(event, result);
        return;
    case VX_PROGRESS_CLEAR_ARCHIVE_BIT:
        return announce(L"Clear archive attributes finished\n");
    case VX_PROGRESS_WIPE:
        endStep();
        return reportWipeResult(event.text, result);
    case VX_PROGRESS_FORMAT_DISK:
        return endStep();
    default:
        // The kinds of signatures, time-stamps and authenticity records are not listed above and
        // go on to a second switch.
        return endSignatureEvent(event, result);
    }
}

void ZipProgress::beginField(const Event& event, VXUINT64 total)
{
    // A total of 0 makes a percentage impossible, so an item that is not a folder shows the size
    // so far; an event for a folder keeps the percentage even with 0.
    const bool lengthUnknown = total == 0 && event.has(VX_ITEM_FLAG_NON_FOLDER);
    m_field.begin(lengthUnknown ? RunningField::Mode::size : RunningField::Mode::percent);
}

void ZipProgress::reportRefusedItem(const Event& event, VXUINT32 result)
{
    // Damage after the last item is the archive's, which a stream may know by no name of its own.
    const bool unnamed = !event.item && (!event.text || !*event.text);
    reportWarning(result == VX_E_ARCHIVE_TOO_DEEP ? WARN_TOO_DEEP : WARN_BAD_HEADER,
                  unnamed ? archiveName() : event.text);
    // Met while the item was being read, the damage is its verdict.
    m_verdictShown = true;
    // The archive written anew would lack it.
    if (g_pOptions->isModifyCommand() || m_command == CMD_SFX)
        stopRun(ERR_READING_ARCHIVE);
}

void ZipProgress::onArchiveLayout(const Event& event, VXUINT32 result)
{
    reportWarning(WARN_READING_ZIP, VXString(archiveName()) + L" (" + event.text + L")");
    // The archive written anew would lack the bytes after its end, which hold another archive.
    if (result == VX_E_COMPRESS_TRAILING_DATA && g_pOptions->isModifyCommand())
        stopRun(ERR_READING_ARCHIVE);
}

void ZipProgress::reportSourceKept(const Event& event, VXUINT32 result)
{
    // The sum is what tells the closing line of the move whether files were left in place, and how
    // many.
    ++m_sourcesKept;
    reportWarning(WARN_CANNOT_DELETE, VXString(event.text) + L" (" + describeKeptSource(result) + L")");
}

// Takes effect when the handler returns, as answer() then gives VX_E_ABORT; code after the call in
// the same handler still runs. A second call replaces the error of the first.
void ZipProgress::stopRun(MessageId error, VXCSTR insert)
{
    g_progressErrorCode = error;
    g_progressErrorParam = insert;
    g_abort = true;
}

// DISPLAY_DETAIL alone is not enough: the console and message digest commands get no remarks even
// then.
bool ZipProgress::showsRemarks() const
{
    return m_command != CMD_CONSOLE && m_command != CMD_MESSAGEDIGEST && isDisplayed(DISPLAY_DETAIL);
}
