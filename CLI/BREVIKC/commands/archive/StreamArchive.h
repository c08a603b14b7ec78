#pragma once

// Archives that are not regular files: "-", devices, named pipes and local sockets.

#include <Arcavel/VXStream.h>
#include <Arcavel/VXString.h>

class ZipOptions;

enum class StreamAccess {
    read,
    write
};

bool isStreamArchive(const VXString& name);

/// Empty when it cannot be opened or connected to. A named pipe is waited for until its other end is open.
VXStreamPtr openStreamArchive(const ZipOptions& options, const VXString& name, StreamAccess access);
