/*
 * Runs a block engine over a whole item and translates its result into a status. `expand` passes
 * the stream itself as the context, through which `giveInput` reads from the stream below and
 * `takeOutput` delivers to `m_target`. Exceptions in either are held in `m_callbackStatus` until
 * the engine has returned.
 */
#include "compress/BlockExtractStream.h"

namespace {

VXUINT32 statusOfFailure(int result)
{
    switch (result) {
    case CMP_TOO_SHORT:
    case CMP_BAD_DATA:
    case CMP_BAD_BLOCK_TYPE:
        return VX_E_COMPRESS_BAD_DATA;
    case CMP_PREMATURE_END:
        return VX_E_COMPRESS_PREMATURE_END;
    default:
        return VX_E_COMPRESS_PROCESS;
    }
}

} // namespace

void BlockExtractStream::expand(VXStream* target, VXUINT64)
{
    m_target = target;
    const int result = runEngine(giveInput, takeOutput, workArea(), this);
    m_callbackStatus.raiseKept();
    if (result != CMP_NO_ERROR)
        vxRaise(statusOfFailure(result));
}

void* BlockExtractStream::workArea()
{
    // Allocated at the first use and kept for later runs, since the method, and so the size,
    // cannot change.
    if (m_workArea.size() == 0)
        m_workArea.resize(vxGetBufferSize(VX_CODEC_EXPAND + getCompressMethodID()));
    return m_workArea.base();
}

VXUINT32 BlockExtractStream::giveInput(LPBYTE buffer, VXUINT32 size, void* context) noexcept
{
    auto& self = *static_cast<BlockExtractStream*>(context);
    // Stays 0 when the read fails or an earlier failure is pending, so the engine gets no more
    // input.
    VXUINT32 count = 0;
    self.m_callbackStatus.guard([&] { count = self.readCompressed(buffer, size); });
    return count;
}

void BlockExtractStream::takeOutput(LPCBYTE data, VXUINT32 length, void* context) noexcept
{
    auto& self = *static_cast<BlockExtractStream*>(context);
    self.m_callbackStatus.guard([&] { self.deliver(self.m_target, {data, length}); });
}
