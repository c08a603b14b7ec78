#pragma once

// Extracting to the file system, and testing.

#include <Arcavel/VXString.h>

class VXItemFilter;
class VXItemOptions;
class ZipFile;
class ZipOptions;

/// The folder that the archive `path` is extracted into, with its tokens filled and its case converted.
VXString getExtractDestination(ZipOptions& options, VXCSTR path);

/// Gives the hidden items of the open archive the leading dot that hides a file here, unless that name is taken.
void dotHiddenItems(ZipFile& zip);

/// Extracts or tests the items that the command line selects, and returns their number.
VXUINT32 extractSelection(ZipFile& zip, VXCSTR destination);

/// Extracts the items that `filter`, which may be null, lets pass. `flags` are VX_EXTRACT bits.
VXUINT32 extractItems(ZipFile& zip, VXCSTR destination, VXItemOptions* itemOptions, VXItemFilter* filter,
                      VXUINT32 flags);
