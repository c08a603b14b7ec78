#pragma once

// Archives that are not regular files: "-", devices, named pipes and local sockets.

#include <Arcavel/VXArchiveType.h>
#include <Arcavel/VXStream.h>
#include <Arcavel/VXString.h>

class ZipOptions;

enum class StreamAccess {
    read,
    write
};

bool isStreamArchive(const VXString& name);

/// Empty when it cannot be opened or connected to. A named pipe is waited for until its other end is open. With
/// `detected`, a stream that is read is read ahead to tell the format of the archive by its first bytes, which it then
/// hands out again; the format is unknown when they tell none.
VXStreamPtr openStreamArchive(const ZipOptions& options, const VXString& name, StreamAccess access,
                              VX_ARCHIVE_TYPE* detected = nullptr);
