#pragma once

#include "fs/ChangeLock.h"

#include <Arcavel/VXString.h>

/// How a run waits while another run changes the archive that it wants: an interrupt ends the wait, and after about a
/// second it says once, naming the archive, that it waits, so that nobody takes a patient run for a hung one.
ChangeLock::Waiting waitingForOtherRun(const VXString& archive);
