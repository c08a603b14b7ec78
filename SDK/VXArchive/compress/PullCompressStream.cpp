/*
 * Drives a pull compressor: copyFrom remembers the source and calls the derived class's
 * `compress`, which draws the data through readNormal.
 */
#include "compress/PullCompressStream.h"

VXUINT32 PullCompressStream::write(const void*, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_WRITE);
}

void PullCompressStream::copyFrom(VXStream* source, VXUINT64 size, VXUINT64* bytesRead, VXUINT64* bytesWritten)
{
    VX_RAISE_IF(!source, VX_E_INVALID_PARAMETER, "!pSource");
    VX_RAISE_IF(!m_pStream, VX_E_INVALID_PARAMETER);
    m_source = source;
    compress(size);
    // copyFrom does not zero the counts first, so it reports the stream's running totals.
    if (bytesRead)
        *bytesRead = m_normalBytes;
    if (bytesWritten)
        *bytesWritten = m_compressBytes;
}

VXUINT32 PullCompressStream::readNormal(void* buffer, VXUINT32 size)
{
    const VXUINT32 count = m_source->read(buffer, size);
    m_normalBytes += count;
    return count;
}
