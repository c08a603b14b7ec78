/*
 * Maps engine statuses to numbered errors through tables of ranges, and ends a run by reporting an
 * error and then calling endRun. An error that a progress listener leaves in g_progressErrorCode
 * waits there until reportDeferredError takes it. stopIfAborted and reportUncaughtException call
 * that function before they report anything of their own, so the cause comes ahead of the general
 * message. The outermost handler goes from abort to deferred error to certificate database, and
 * looks up the status last.
 */
#include "BREVIKC/commands/Failures.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ZipOptions.h"

#include <Arcavel/VXFileException.h>

#include <algorithm>

namespace {

constexpr StatusError kItemProblems[] = {
    {VX_S_NEED_PASSWORD, WARN_WRONG_PASSPHRASE},
    {VX_S_NEED_RECIPIENTS, WARN_RECIPIENT_NOT_FOUND},
    {VX_S_NEED_RECIPIENTS_OR_PASSWORD, WARN_WRONG_PASSPHRASE_OR_RECIPIENT},
    {VX_S_SKIP_ENCRYPTED, WARN_SKIPPING_ENCRYPTED},
    {VX_E_COMPRESS_INIT, WARN_BAD_DATA},
    {VX_E_COMPRESS_BAD_DATA, WARN_BAD_DATA},
    {VX_E_COMPRESS_PREMATURE_END, WARN_UNEXPECTED_END},
    {VX_E_TAR_TRUNCATED, WARN_UNEXPECTED_END},
    {VX_E_CRYPTO_NOT_FIPS, WARN_FIPS_SKIPPING_FILE},
    {VX_E_ARCHIVE_CHECKSUM, WARN_BAD_CRC},
    {VX_E_ARCHIVE_SIZE, WARN_BAD_SIZE},
    {VX_E_ZIP_LOCAL_HEADER, WARN_BAD_HEADER},
    {VX_E_RAR_ERROR, WARN_UNKNOWN_METHOD},
    {VX_E_7Z_METHOD, WARN_UNKNOWN_METHOD},
};

// A status can weigh differently here than for a single item: VX_E_CRYPTO_NOT_FIPS skips one file
// in the table above, but here it is an error of the whole archive.
constexpr StatusError kUncaughtErrors[] = {
    {VX_E_ABORT, ERR_USER_ABORT},
    {VX_E_OUT_OF_MEMORY, ERR_OUT_OF_MEMORY},
    {VX_E_FILE_TIMEOUT, ERR_TIMEOUT},
    {VX_E_CRYPTO_NOT_FIPS, ERR_FIPS_ARCHIVE},
    {VX_E_ZIP_LOCAL_HEADER, ERR_READING_ZIP},
    {VX_E_ZIP_STREAMING_FNE, ERR_CANNOT_DECRYPT_ARCHIVE},
    {VX_E_ZIP_MISSING_SIGNATURES, ERR_TIMESTAMP_FAILED},
    {VX_E_ARCHIVE_INVALID_FORMAT, ERR_INVALID_FORMAT},
    {VX_E_TAR_ERROR, VX_E_TAR_HEADER, ERR_INVALID_FORMAT},
    {VX_E_TAR_TRUNCATED, ERR_INVALID_FORMAT},
    {VX_E_RAR_ERROR, VX_E_RAR_OPEN_STREAM, ERR_INVALID_FORMAT},
    {VX_E_ARJ_ERROR, VX_E_ARJ_HEADER, ERR_INVALID_FORMAT},
    {VX_E_LZH_ERROR, VX_E_LZH_UNSUPPORTED_METHOD, ERR_INVALID_FORMAT},
    {VX_E_GZIP_ERROR, VX_E_GZIP_UNSUPPORTED_METHOD, ERR_INVALID_FORMAT},
    {VX_E_CAB_ERROR, VX_E_CAB_OPEN_STREAM, ERR_INVALID_FORMAT},
    {VX_E_BINHEX_FORMAT, ERR_INVALID_FORMAT},
    {VX_E_7Z_ERROR, VX_E_7Z_METHOD, ERR_INVALID_FORMAT},
};

/// Ends the run, naming the file, when the exception being handled comes from the certificate database.
void stopIfDatabaseFailed()
{
    try {
        // Rethrowing is how the type of the current exception is found, so this may run only
        // inside a handler; with no exception in flight, a bare throw terminates the program.
        throw;
    } catch (const VXFileException& failure) {
        if (failure.getStatus() == VX_E_CERT_OPEN_STORE)
            failCommand(ERR_CANNOT_OPEN_CERTIFICATE, failure.getFileName());
    } catch (...) {
        // The caller deals with everything else.
    }
}

} // namespace

MessageId errorOfStatus(VXUINT32 status, std::span<const StatusError> table, MessageId otherwise)
{
    // Both ends of a row count, and the first match wins, so a narrow row has to stand before a
    // wider one that overlaps it. A row for a single status has first equal to last.
    const auto row =
        std::ranges::find_if(table, [=](const StatusError& r) { return status >= r.first && status <= r.last; });
    return row == table.end() ? otherwise : row->error;
}

MessageId warningOfItemStatus(VXUINT32 status)
{
    return errorOfStatus(status, kItemProblems, WARN_CANNOT_CREATE);
}

void failCommand(MessageId error, VXCSTR insert)
{
    reportError(error, insert);
    endRun();
}

void failCommandWithText(MessageId error, VXCSTR text)
{
    reportErrorMessage(error, text);
    endRun();
}

bool hasErrorStatus()
{
    return g_exitCode > static_cast<int>(ERR_WARNING);
}

bool reportDeferredError()
{
    if (hasRunEnded())
        endRun();
    if (g_progressErrorCode == 0)
        return false;
    // The exchange sets the code to 0 before the report starts, so the same error is not reported
    // twice and a second call returns false.
    reportError(std::exchange(g_progressErrorCode, 0), g_progressErrorParam);
    if (g_abort)
        endRun();
    return true;
}

void stopIfAborted()
{
    if (!g_abort)
        return;
    // If a deferred error exists, this call does not come back, because g_abort is still set and
    // ends the run there. The line below is thus reached only when nothing else explains the stop.
    reportDeferredError();
    failCommand(ERR_USER_ABORT);
}

void reportUncaughtException()
{
    const VXUINT32 status = vxCurrentExceptionStatus();
    // A call that a signal has interrupted fails in its own way, which is of no interest.
    stopIfAborted();
    reportDeferredError();
    stopIfDatabaseFailed();

    const bool modifies = g_pOptions && g_pOptions->isModifyCommand();
    // This serves statuses that have no row: a command that modifies tells of an archive it cannot
    // create, another of one it cannot read.
    const MessageId general = modifies ? ERR_CANNOT_CREATE_ARCHIVE : ERR_READING_ARCHIVE;
    const MessageId error = errorOfStatus(status, kUncaughtErrors, general);
    // A status with its own row is reported even after an earlier error. The general error is left
    // out when the exit status already tells of an error, as it would add nothing. Without options
    // there is no archive to name.
    if (error != general || !hasErrorStatus())
        failCommand(error, g_pOptions ? g_pOptions->archiveName.str() : nullptr);
}
