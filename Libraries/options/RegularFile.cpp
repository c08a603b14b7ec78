#include "options/RegularFile.h"

#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXString.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

VXStreamPtr openRegularFile(VXCSTR path)
{
    // Opening a FIFO would wait for a writer; a non-blocking open returns at once, whatever the file is.
    const int descriptor = open(vxNarrow(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    struct stat status = {};
    FILE* file = nullptr;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && fcntl(descriptor, F_SETFL, 0) == 0)
        file = fdopen(descriptor, "rb");
    if (!file) {
        close(descriptor);
        return {};
    }
    return vxCreateFileStreamFromHandle(file, 0);
}
