#include "BREVIKC/RunState.h"

static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers store to g_abort");

VXPtr<VXSession> g_pSession;
std::atomic<int> g_exitCode = 0;
std::atomic<bool> g_abort = false;
std::atomic<bool> g_memAbort = false;
VXUINT32 g_progressErrorCode = 0;
VXString g_progressErrorParam;

namespace {

std::atomic<bool> g_runEnded = false;

} // namespace

void endRun()
{
    g_runEnded = true;
    g_abort = true;
    throw RunEnded();
}

bool hasRunEnded()
{
    return g_runEnded;
}
