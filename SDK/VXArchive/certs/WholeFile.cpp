#include "certs/WholeFile.h"

#include <Arcavel/VXFileStream.h>

VXBuffer vxReadToEnd(VXStream& stream)
{
    constexpr VXUINT32 kChunkSize = 64 * 1024;
    VXSimpleSecureBuffer chunk;
    chunk.allocate(kChunkSize);
    VXSimpleSecureBuffer content;
    while (const VXUINT32 size = stream.read(chunk.data(), chunk.size()))
        content.appendData(chunk.data(), size);
    return content;
}

VXBuffer vxReadWholeFile(VXCSTR fileName)
{
    return vxReadToEnd(*vxCreateFileStream(fileName, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING));
}
