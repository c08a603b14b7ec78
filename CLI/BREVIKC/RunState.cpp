/*
 * Holds the run-wide state, with lock-free atomics for what signal handlers write.
 */
#include "BREVIKC/RunState.h"

#include <csignal>

static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers store to g_abort");

VXPtr<VXSession> g_pSession;
std::atomic<int> g_exitCode = 0;
std::atomic<bool> g_abort = false;
std::atomic<bool> g_memAbort = false;
std::atomic<unsigned> g_damagedFilesKept = 0;
VXUINT32 g_progressErrorCode = 0;
VXString g_progressErrorParam;

namespace {

std::atomic<bool> g_runEnded = false;
std::atomic<int> g_stopCause = static_cast<int>(StopCause::choice);
std::atomic<int> g_stopSignal = 0;

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers store the cause of a stop");

} // namespace

void endRun()
{
    // Both flags are set before unwinding starts, so destructors and other threads already see the
    // run as ended.
    g_runEnded = true;
    g_abort = true;
    throw RunEnded();
}

bool hasRunEnded()
{
    return g_runEnded;
}

void noteStopCause(StopCause cause)
{
    int noted = g_stopCause;
    // A failed exchange reloads `noted`, and the test is made again. With outputClosed (3) stored,
    // inputEnded (1) changes nothing and signal (4) replaces it.
    while (noted < static_cast<int>(cause) && !g_stopCause.compare_exchange_weak(noted, static_cast<int>(cause))) {
    }
}

StopCause stopCause()
{
    return static_cast<StopCause>(g_stopCause.load());
}

void noteStopSignal(int signal)
{
    // Stored before the cause, so whoever reads the cause `signal` finds its number.
    g_stopSignal = signal;
    noteStopCause(signal == SIGPIPE ? StopCause::outputClosed : StopCause::signal);
}

int stopSignal()
{
    return g_stopSignal;
}
