#pragma once

// What is shown before a command sets to work on an archive.

#include "BREVIKC/options/OptionIds.h"

#include <Arcavel/VXArchiveType.h>

class VXArchiveOptions;
class VXItemOptions;

/// Prints the settings in force (the first time only) and then, unless `name` is null, the operation and the archive.
/// `archiveFlags` are those that detection found in an existing archive.
///
/// For Add it also sets `headerFlag` and runs `checkFIPS140`, whether anything is shown or not.
void printHeaderInfo(OptionId command, VXCSTR name, VX_ARCHIVE_TYPE type, VXArchiveOptions* archiveOptions,
                     VXItemOptions* itemOptions, bool archiveExists, VXUINT32 archiveFlags);

/// Prints an archive's comment.
void printComment(VXCSTR text);
