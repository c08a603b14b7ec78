#pragma once

#include <Arcavel/VXBuffer.h>

class VXStream;

// For the small files that hold certificates, keys and settings. The bytes are marked as secret.

VXBuffer vxReadToEnd(VXStream& stream);
/// Raises VXFileException when the file cannot be read.
VXBuffer vxReadWholeFile(VXCSTR fileName);
