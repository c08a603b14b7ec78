/*
 * Turns numbered errors and warnings into printed messages, an exit status and, where needed, the
 * end of the run. Errors pass through recordErrorText, which prints and sets the status, and then
 * endRunIfFatal; reportErrorAndGoOn leaves out that second step. Warnings pass through
 * reportWarningMessage to applyWarningPolicy, which may pause, set the status or raise an error in
 * turn. Once the run has ended, nothing more is printed here. State is shared through g_exitCode,
 * g_memAbort and g_pOptions, which may still be null.
 */
#include "BREVIKC/console/Report.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstring>
#include <iterator>

#include <sys/stat.h>

namespace {

constexpr int kExitStatusWarning = 1;

// These end the run even under the reading commands that isFatalError otherwise lets go on. Code
// here counts on that: pauseOnWarning and applyWarningPolicy do not expect to continue after
// reporting one of them.
constexpr MessageId kAlwaysFatal[] = {
    ERR_AMBIGUOUS_OPTION,
    ERR_AMBIGUOUS_SUB_OPTION,
    ERR_UNKNOWN_OPTION,
    ERR_UNKNOWN_SUB_OPTION,
    ERR_NO_ARCHIVE_SPECIFIED,
    ERR_DISK_FULL,
    ERR_CANNOT_OPEN_FOR_WRITE,
    ERR_CANNOT_LOAD_LIST,
    ERR_EXTRACT_ABORTED,
    ERR_SUB_OPTION_TOO_LONG,
    ERR_MISSING_SUB_OPTION,
    ERR_CANNOT_OPEN_CERTIFICATE,
    ERR_INPUT_NOT_ALLOWED,
    ERR_WARNING_IS_ERROR,
    ERR_SORT_CONFLICT,
    ERR_CANNOT_OPEN_ALT_CONFIG,
    ERR_CERTIFICATE_NOT_FOUND,
    ERR_MULTIPLE_CERTIFICATES,
    ERR_TIMEOUT,
    ERR_OUT_OF_MEMORY,
    ERR_FIPS_INITIALIZATION,
    ERR_USER_ABORT,
};

/// After one of these the archive may be less protected than the user meant it to be.
constexpr MessageId kEncryptionWarnings[] = {
    WARN_EMPTY_PASSPHRASE,    WARN_ALGORITHM_NOT_AVAILABLE, WARN_NO_RECIPIENTS,
    WARN_RECIPIENT_NOT_FOUND, WARN_MULTIPLE_CERTIFICATES,   WARN_DIRECTORY_NEEDS_STRONG_ENCRYPTION,
    WARN_NO_ENCRYPTION_KEY,
};

bool isAmong(std::span<const MessageId> messages, VXUINT32 number)
{
    return std::ranges::find(messages, number) != messages.end();
}

// A number without a template gives an empty text, so the report still shows the number.
VXString fillMessage(VXUINT32 number, const VXTextArgument& insert)
{
    VXCSTR pattern = getErrorText(number);
    return pattern ? vxTextFormatted(nullptr, pattern, insert) : VXString();
}

/// One status stands for every early stop; the line says which it was, so that a job's log shows whether someone
/// stopped it, its input ran dry at a question, or the reader of its output went away.
VXString describeStop()
{
    switch (stopCause()) {
    case StopCause::signal:
        // An interrupt from the keyboard falls through to the general abort text; another signal
        // is named, such as "SIGTERM" from the abbreviation "TERM".
        if (stopSignal() == SIGINT)
            break;
        return vxTextFormatted(nullptr, L"Stopped by signal SIG%1!s!", sigabbrev_np(stopSignal()));
    case StopCause::outputClosed:
        return L"The output was closed before the run was done";
    case StopCause::inputEnded:
        return L"End of input where an answer was needed";
    case StopCause::inBackground:
        return L"An answer was needed, and the run is in the background of its terminal";
    case StopCause::choice:
        return L"User chose to stop";
    }
    return getErrorText(ERR_USER_ABORT);
}

/// Standard input that brings the archive cannot answer a question too, whether or not the user silenced it.
VXString describeRefusedInput()
{
    if (g_pOptions && g_pOptions->inputHoldsArchive)
        return L"BREVIK wanted user input, but standard input holds the archive.";
    return getErrorText(ERR_INPUT_NOT_ALLOWED);
}

/// Prints the error with `filled` as its text, which the stops have their own for, and makes it the exit status.
void recordErrorText(VXUINT32 number, const VXString& filled)
{
    if (hasRunEnded())
        return;
    // Paging goes off first, because a page prompt while this message is printed could itself stop
    // the run again. The 0 leaves the page length as it is.
    if (number == ERR_USER_ABORT)
        printSetMore(false, 0);
    // The status is set before printing, since printing may end the run.
    g_exitCode = static_cast<int>(number);
    const VXString text = number == ERR_USER_ABORT          ? describeStop()
                          : number == ERR_INPUT_NOT_ALLOWED ? describeRefusedInput()
                                                            : filled;
    printError(vxTextFormatted(nullptr, L"\nBREVIK: (E%1!lu!) %2!s!\n", number, text), false, number);
}

void recordError(VXUINT32 number, const VXTextArgument& insert)
{
    recordErrorText(number, fillMessage(number, insert));
}

void endRunIfFatal(VXUINT32 number)
{
    // A run that has ended already is ended again, whatever the number, so that the caller does
    // not carry on.
    if (hasRunEnded() || isFatalError(number))
        endRun();
}

/// Once memory has run out, that is the cause of whatever fails.
VXUINT32 causeOf(VXUINT32 number)
{
    return g_memAbort ? ERR_OUT_OF_MEMORY : number;
}

void pauseOnWarning(ZipOptions& options)
{
    constexpr char kCancelKey = 'C';
    // The pause needs an answer. With input not displayed this error is fatal, so the prompt below
    // is not reached.
    if (!isDisplayed(DISPLAY_INPUT))
        reportError(ERR_INPUT_NOT_ALLOWED);
    Input& input = getInput();
    printError(L"\nPause - Press Space to continue, <C> to cancel pause or Esc to abort");
    const char key = input.getChoice(std::string{' ', kCancelKey});
    printErrorNewLine();
    if (key == kEscapeKey)
        reportError(ERR_USER_ABORT);
    // Cancels the pause for warnings in general; warnings listed for VX_WARN_PROMPT still pause.
    if (key == kCancelKey)
        options.warningGiven = false;
}

bool makesError(const ZipOptions& options, VXUINT32 number)
{
    return options.errorGiven ||
           vx_qi<VXCLIWarnData>(options.optionData)->getWarning(VX_WARN_ERROR, number - kWarningBase);
}

// The order matters: the user sees the pause before a warning turned into an error ends the run,
// and lastWarning is set only if the run goes on. The lists are indexed by the number as shown,
// with kWarningBase taken off.
void applyWarningPolicy(ZipOptions& options, VXUINT32 number)
{
    const VXUINT32 shown = number - kWarningBase;
    const auto* lists = vx_qi<VXCLIWarnData>(options.optionData);
    // The user is about to be asked about the existing file or folder anyway, so a pause would be
    // a second question.
    const bool promptFollows = number == WARN_FILE_EXISTS || number == WARN_FOLDER_EXISTS;

    if (!promptFollows && (options.warningGiven || lists->getWarning(VX_WARN_PROMPT, shown)))
        pauseOnWarning(options);
    // Ignoring a warning affects the exit status alone: it has been printed by now, and may still
    // count as an error.
    if (!options.ignoreWarningsGiven && !lists->getWarning(VX_WARN_IGNORE, shown))
        g_exitCode = kExitStatusWarning;
    if (makesError(options, number))
        reportError(ERR_WARNING_IS_ERROR);
    if (isAmong(kEncryptionWarnings, number))
        options.lastWarning = shown;
}

} // namespace

bool isFatalError(VXUINT32 number)
{
    // Before the command line is being parsed as ZIP options there is no command to judge by, so
    // every error is fatal. Later, ERR_DISK_FULL ends even CMD_TEST, while an error outside the
    // list lets CMD_TEST go on.
    if (!g_pOptions || g_pOptions->parseMode != ZipOptions::PARSE_ZIP || isAmong(kAlwaysFatal, number))
        return true;
    return !g_pOptions->isCommand(
        {CMD_CONSOLE, CMD_EXTRACT, CMD_MESSAGEDIGEST, CMD_PRINT, CMD_TEST, CMD_VERIFYENCRYPTION, CMD_VIEW});
}

void reportError(VXUINT32 number, VXCSTR insert)
{
    reportErrorAndGoOn(number, insert);
    // Judged by the cause, not by the number passed in: out of memory is on the fatal list, so the
    // run ends even where the reported error would have let it go on.
    endRunIfFatal(causeOf(number));
}

void reportError(VXUINT32 number, const char* insert)
{
    reportError(number, VXString(insert));
}

void reportError(VXUINT32 number, VXUINT32 insert)
{
    recordError(number, insert);
    endRunIfFatal(number);
}

void reportErrorMessage(VXUINT32 number, VXCSTR text)
{
    recordErrorText(causeOf(number), VXString(text));
    endRunIfFatal(causeOf(number));
}

void reportErrorBecause(VXUINT32 number, VXCSTR reason)
{
    // The reason explains the original error and would mislead beside the out-of-memory text, so
    // it is dropped.
    if (causeOf(number) != number)
        return reportError(number);
    if (!hasRunEnded())
        recordErrorText(number, fillMessage(number, VXString()) + L" (" + reason + L")");
    endRunIfFatal(number);
}

void reportErrorAndGoOn(VXUINT32 number, VXCSTR insert)
{
    recordError(causeOf(number), vxView(insert).empty() ? VXString(L"<null>") : vxShownText(insert));
}

void reportWarning(VXUINT32 number, VXCSTR insert, bool lineEnd)
{
    reportWarningMessage(number, fillMessage(number, vxShownText(vxView(insert))), lineEnd);
}

void reportWarning(VXUINT32 number, const char* insert)
{
    reportWarning(number, VXString(insert));
}

/// As chmod takes a mode: 0644.
VXString octal(VXUINT32 mode)
{
    // Masked to ALLPERMS, a mode has at most four octal digits, which fit after the leading 0 with
    // the terminator left from the initialization. 0644 gives "0644", and 04755 gives "04755".
    char digits[sizeof "07777"] = {};
    std::to_chars(digits + 1, std::end(digits), mode & ALLPERMS, 8);
    digits[0] = '0';
    return VXString(digits);
}

void reportModeNotKept(const VXString& name, VXUINT32 was, VXUINT32 now)
{
    reportWarning(WARN_PERMISSIONS_NOT_KEPT,
                  vxTextFormatted(nullptr, L"%1!s! (%2!s!, now %3!s!)", name, octal(was), octal(now)));
}

bool isRefusedWarning(VXUINT32 number)
{
    // Uses the same test as applyWarningPolicy, so a caller can learn the outcome before giving
    // the warning. Without settings nothing is refused.
    return g_pOptions && makesError(*g_pOptions, number);
}

VXString withSystemReason(const VXString& name, int error)
{
    return name + L" (" + VXString(std::strerror(error)) + L")";
}

void reportWarningMessage(VXUINT32 number, VXCSTR text, bool lineEnd)
{
    if (hasRunEnded())
        return;
    const VXUINT32 shown = number - kWarningBase;
    printError(vxTextFormatted(nullptr, L"\nBREVIK: (W%1!lu!) Warning! %2!s!%3!s!", shown, text ? text : L"",
                               lineEnd ? L"\n" : L""),
               true, shown);
    // Before the settings exist there is no policy to consult, so the warning just sets the
    // status.
    if (g_pOptions)
        applyWarningPolicy(*g_pOptions, number);
    else
        g_exitCode = kExitStatusWarning;
}
