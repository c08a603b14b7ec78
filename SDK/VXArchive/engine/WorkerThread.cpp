/*
 * Starts worker threads with asynchronous signals held back, and counts processors.
 */
#include "engine/WorkerThread.h"

#include "core/AsynchronousSignalsHeld.h"

#include <Arcavel/VXException.h>

#include <algorithm>
#include <system_error>

#include <unistd.h>

std::jthread vxStartWorkerThread(std::function<void()> work)
{
    // Must come before the thread is created, because a new thread inherits the signal mask of its
    // creator.
    const AsynchronousSignalsHeld held;
    try {
        return std::jthread(std::move(work));
    } catch (const std::system_error&) {
        vxRaise(VX_E_FAIL, "pthread_create");
    }
}

VXUINT32 vxGetCPUCount()
{
    // `sysconf` returns -1 on failure, which becomes 1.
    return static_cast<VXUINT32>(std::max(sysconf(_SC_NPROCESSORS_CONF), 1L));
}
