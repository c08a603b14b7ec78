#pragma once

#include <Arcavel/VXStream.h>

/// Opens `path` for reading when it is a regular file. Whatever else may lie there, a FIFO or a device, is neither
/// waited for nor read: the result is then empty, as when the file cannot be opened.
VXStreamPtr openRegularFile(VXCSTR path);
