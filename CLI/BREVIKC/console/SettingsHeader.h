#pragma once

#include "BREVIKC/options/OptionIds.h"

#include <Arcavel/VXArchiveType.h>

class VXArchiveOptions;
class VXItemOptions;

/// Prints a line that begins with "* " for each setting that bears on the command, and an empty line after them.
void printSettingsHeader(OptionId command, VX_ARCHIVE_TYPE type, const VXArchiveOptions* archiveOptions,
                         const VXItemOptions* itemOptions);
