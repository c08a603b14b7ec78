#include "engine/WorkerThread.h"

#include "core/ScopeExit.h"

#include <Arcavel/VXException.h>

#include <algorithm>
#include <csignal>
#include <system_error>

#include <unistd.h>

std::jthread vxStartWorkerThread(std::function<void()> work)
{
    sigset_t asynchronous;
    sigfillset(&asynchronous);
    for (const int signal : {SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS, SIGPIPE})
        sigdelset(&asynchronous, signal);

    // A thread inherits the mask, so there is no moment at which it could take a signal.
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &asynchronous, &previous);
    const ScopeExit restoreMask([&] { pthread_sigmask(SIG_SETMASK, &previous, nullptr); });
    try {
        return std::jthread(std::move(work));
    } catch (const std::system_error&) {
        vxRaise(VX_E_FAIL, "pthread_create");
    }
}

VXUINT32 vxGetCPUCount()
{
    return static_cast<VXUINT32>(std::max(sysconf(_SC_NPROCESSORS_CONF), 1L));
}
