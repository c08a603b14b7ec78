#pragma once

#include "BREVIKC/options/OptionIds.h"

#include <Arcavel/VXArchiveType.h>
#include <Arcavel/VXProgress.h>

/// The listener that shows the work on one archive; it suits the settings, a save with several threads included.
/// `archiveFile` is for warnings, and is null or empty for standard input and output.
///
/// When the run cannot go on, it sets `g_abort` and answers VX_E_ABORT. The error has then either been reported
/// (`hasRunEnded`) or is left in `g_progressErrorCode`.
VXPtr<VXProgressListener2> createProgressReporter(OptionId command, VX_ARCHIVE_TYPE archiveType, VXCSTR archiveFile);
