/*
 * Compresses through an engine that returns its output by calling `takeOutput`. `algorithmStart`
 * prepares the work area that every later engine call is given, `write` passes data in, and
 * `finish` flushes the engine once. After each engine call, a failure kept by the call-back is
 * raised ahead of the engine's own result.
 */
#include "compress/BlockCompressStream.h"

void BlockCompressStream::algorithmStart()
{
    m_workArea.resize(vxGetBufferSize(getCompressMethodID()));
    const int ret = resetEngine(takeOutput, m_workArea.base(), this);
    m_callbackStatus.raiseKept();
    VX_RAISE_IF(ret != CMP_NO_ERROR, VX_E_COMPRESS_INIT);
}

VXUINT32 BlockCompressStream::write(const void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "!pBuffer");
    // After `finish` the stream below can still be open while the engine has ended, so the check
    // for an open stream is not enough.
    VX_RAISE_IF(!isStarted(), VX_E_COMPRESS_PROCESS);
    const int ret = writeToEngine(m_workArea.base(), static_cast<LPCBYTE>(buffer), size);
    m_callbackStatus.raiseKept();
    VX_RAISE_IF(ret != CMP_NO_ERROR, VX_E_COMPRESS_PROCESS);
    m_normalBytes += size;
    return size;
}

void BlockCompressStream::close()
{
    // Must come first, as flushing still writes to the stream that `closeNoFlush` lets go.
    finish();
    closeNoFlush();
}

void BlockCompressStream::finish()
{
    if (!isStarted())
        return;
    const int ret = flushEngine(m_workArea.base());
    // Comes before the raises, so that a failed flush is not tried again by the next `finish`.
    endAlgorithm();
    m_callbackStatus.raiseKept();
    VX_RAISE_IF(ret != CMP_NO_ERROR, VX_E_COMPRESS_FINISH);
}

void BlockCompressStream::takeOutput(LPCBYTE data, VXUINT32 length, void* context) noexcept
{
    auto& self = *static_cast<BlockCompressStream*>(context);
    self.m_callbackStatus.guard([&] { self.writeCompressed(data, length); });
}
