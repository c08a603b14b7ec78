#pragma once

#include <Arcavel/VXTypes.h>

#include <atomic>

/// How long one exchange with a time-stamp authority, an OCSP responder or a key server over HTTP may take, in seconds,
/// where nothing more particular is configured. 30 until set; 0 sets it back. For the whole process.
void vxSetNetworkTimeout(VXUINT32 seconds);
VXUINT32 vxGetNetworkTimeout();

/// Once `*flag` is true, each of those exchanges ends within about a second, and none is begun. `flag` may be set from
/// a signal handler and must live as long as the process; null forgets it.
void vxSetNetworkInterrupt(const std::atomic<bool>* flag);
/// Whether that flag is set.
bool vxIsNetworkInterrupted();
