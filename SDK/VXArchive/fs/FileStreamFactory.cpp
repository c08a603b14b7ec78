#include <Arcavel/VXFileStream.h>

#include "fs/Descriptor.h"
#include "fs/FileStream.h"
#include "streams/BlockStream.h"
#include "streams/SelectStream.h"

#include <Arcavel/VXException.h>

#include <fcntl.h>

VXStreamPtr vxCreateFileStream(VXCSTR fileName, VXUINT32 access, VXUINT32 share, VXUINT32 create, VXUINT32* status,
                               const VXStat* stat, VXUINT16 flags)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER, "!fileName");
    return FileStream::create(fileName, access, share, create, status, stat, flags);
}

VXStreamPtr vxCreateTempFileStream(VXCSTR folder)
{
    return FileStream::createTemp(folder, nullptr, VX_FILE_STREAM_DELETE_ON_CLOSE);
}

VXStreamPtr vxCreateFileStreamFromHandle(FILE* file, VXUINT16 flags)
{
    return FileStream::create(file, flags);
}

VXStreamPtr vxCreateFileStreamFromDescriptor(int descriptor, VXUINT16 flags, VXUINT16 blockSize, VXUINT16 timeout,
                                             const char* mode)
{
    const bool owned = !(flags & VX_FILE_STREAM_NO_CLOSE);
    if (flags & VX_FILE_STREAM_BLOCK)
        return BlockStream::create(descriptor, blockSize, timeout, owned);
    if (flags & VX_FILE_STREAM_SELECT)
        return SelectStream::create(descriptor, timeout, flags & VX_FILE_STREAM_SOCKET, flags & VX_FILE_STREAM_PIPE,
                                    owned);

    // A stdio handle cannot be freed without closing its descriptor, so one that stays the caller's is duplicated.
    Descriptor forHandle(owned ? descriptor : fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    FILE* file = fdopen(forHandle.get(), mode);
    if (file)
        forHandle.release();
    return FileStream::create(file, VX_FILE_STREAM_SPECIAL);
}
