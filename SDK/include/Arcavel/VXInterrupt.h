#pragma once

#include <atomic>

/// Once `*flag` is true, the long loops that read an archive without asking a listener (weighing a ZIP archive's end
/// records, following its local headers, a repair's search through every byte) raise `VX_E_ABORT` within about a
/// second. `flag` may be set from a signal handler and must live as long as the process; null forgets it.
void vxSetInterrupt(const std::atomic<bool>* flag);
/// Raises `VX_E_ABORT` where that flag is set.
void vxCheckInterrupt();
