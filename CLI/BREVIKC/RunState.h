#pragma once

// What every part of the program knows about the run as a whole, and the way in which a run ends early.

#include <Arcavel/ErrorCodes.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXString.h>

#include <atomic>

/// The engine's session, from start-up to clean-up.
extern VXPtr<VXSession> g_pSession;

/// The exit status: 0, 1 after a warning, or the number of the last error.
extern std::atomic<int> g_exitCode;
/// The work is to stop. Set by the termination signals too; long loops and listeners poll it, from any thread.
extern std::atomic<bool> g_abort;
/// What stopped a run early, for the line that reports it, from the weakest to the strongest: a key that the user chose
/// at a question, the end of the input that was to answer one, a question in the background of the terminal, a reader
/// that closed the output, and a signal.
enum class StopCause : int {
    choice,
    inputEnded,
    inBackground,
    outputClosed,
    signal
};
/// Notes a cause; the strongest one noted stands. Safe in a signal handler.
void noteStopCause(StopCause cause);
StopCause stopCause();
/// Notes a termination signal as the cause. Safe in a signal handler.
void noteStopSignal(int signal);
/// The last termination signal noted, or 0.
int stopSignal();

/// The engine has run out of memory.
extern std::atomic<bool> g_memAbort;

/// The files that extractions left with what came of an entry's data before they ended in damage: changed, though
/// their entries failed.
extern std::atomic<unsigned> g_damagedFilesKept;

/// An error, with its insert, that a progress listener has left to be reported once the engine has returned; 0 for
/// none.
extern VXUINT32 g_progressErrorCode;
extern VXString g_progressErrorParam;

/// Carries a fatal error, which has been reported already, up to `main`. On the way destructors remove temporary files.
struct RunEnded {};

/// Ends the run with the exit status as it stands: sets `g_abort` and throws RunEnded.
[[noreturn]] void endRun();

/// Whether `endRun` has been called. Whatever fails afterwards is a consequence, and is not to be reported.
bool hasRunEnded();

/// Runs the body of a call-back from the engine. A fatal error in it becomes the answer VX_E_ABORT, so that the engine
/// can stop its threads and take back its work.
template <class Body>
VXUINT32 answerEngine(Body&& body)
{
    try {
        return body();
    } catch (const RunEnded&) {
        return VX_E_ABORT;
    }
}
