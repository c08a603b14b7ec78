#pragma once

/// Makes the signals that would end the process set `g_abort` instead, and interrupt the call that is waiting; and
/// makes the pager follow the size of the terminal. A hang-up or quit signal that is being ignored stays so.
void installSignalHandlers();
