#pragma once

#include <Arcavel/VXStream.h>

/// Whether `stat` describes a device, a named pipe or a socket.
bool vxIsSpecialFile(const VXStat& stat);

/// Opens the existing special file that `stat` describes, to read or write data through it. Returns an error code.
VXUINT32 vxOpenSpecialFile(VXStreamPtr& stream, VXCSTR fileName, const VXStat& stat, VXUINT32 access);
