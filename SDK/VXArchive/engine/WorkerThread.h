#pragma once

#include <Arcavel/VXTypes.h>

#include <functional>
#include <thread>

/// Starts a thread that takes no asynchronous signals, so that they reach the main thread. `work` must not throw.
/// Raises `VX_E_FAIL` when the thread cannot be started.
std::jthread vxStartWorkerThread(std::function<void()> work);

/// The number of configured processors, at least 1.
VXUINT32 vxGetCPUCount();
