/*
 * Forwards to the inner stream, running each call that changes the output through `watch`, which
 * records a failure and raises it again.
 */
#include "engine/OutputStream.h"

template <class Operation>
auto OutputStream::watch(Operation operation)
{
    try {
        return operation();
    } catch (...) {
        // A stream that declines to seek or to resize has lost nothing.
        const VXUINT32 status = vxCurrentExceptionStatus();
        // The exchange succeeds only while the stored status is still `VX_S_OK`, so later
        // failures, even from other threads, do not replace the first. With `m_output` set, the
        // status goes there and this stream's own stays `VX_S_OK`.
        VXUINT32 none = VX_S_OK;
        if (status != VX_E_STREAM_CANNOT_SEEK && status != VX_E_STREAM_CANNOT_SET_SIZE)
            (m_output ? m_output->m_writeError : m_writeError).compare_exchange_strong(none, status);
        throw;
    }
}

void* OutputStream::getInterface(VXUINT32 id)
{
    void* own = VXStream::getInterface(id);
    return own ? own : m_inner->getInterface(id);
}

VXUINT32 OutputStream::write(const void* buffer, VXUINT32 size)
{
    watch([&] { vxWriteFully(m_inner, buffer, size); });
    return size;
}

void OutputStream::flush()
{
    watch([&] { m_inner->flush(); });
}

VXUINT64 OutputStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    return watch([&] { return m_inner->seek(offset, origin, segment); });
}

VXBOOL OutputStream::setSize(VXUINT64 size)
{
    return watch([&] { return m_inner->setSize(size); });
}

VXBOOL OutputStream::reserve(VXUINT32 size, VXUINT32 extra)
{
    return watch([&] { return m_inner->reserve(size, extra); });
}
