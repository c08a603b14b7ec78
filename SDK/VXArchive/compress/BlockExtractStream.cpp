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

VXUINT32 BlockExtractStream::read(void*, VXUINT32)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    vxRaise(VX_E_STREAM_CANNOT_READ);
}

VXUINT32 BlockExtractStream::getStat(VXStat* stat)
{
    return (CompressStream::getStat(stat) & ~VX_STREAM_READ) | VX_STREAM_STORED;
}

void BlockExtractStream::copyTo(VXStream* target, VXUINT64, VXUINT64* read, VXUINT64* written)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    m_target = target;
    const int result = runEngine(giveInput, takeOutput, workArea(), this);
    m_callbackStatus.raiseKept();
    if (result != CMP_NO_ERROR)
        vxRaise(statusOfFailure(result));
    if (read)
        *read = getCompressBytes();
    if (written)
        *written = getNormalBytes();
}

void* BlockExtractStream::workArea()
{
    if (m_workArea.size() == 0)
        m_workArea.resize(vxGetBufferSize(VX_CODEC_EXPAND + getCompressMethodID()));
    return m_workArea.base();
}

VXUINT32 BlockExtractStream::giveInput(LPBYTE buffer, VXUINT32 size, void* context) noexcept
{
    auto& self = *static_cast<BlockExtractStream*>(context);
    VXUINT32 count = 0;
    self.m_callbackStatus.guard([&] { count = self.readCompressed(buffer, size); });
    return count;
}

void BlockExtractStream::takeOutput(LPCBYTE data, VXUINT32 length, void* context) noexcept
{
    auto& self = *static_cast<BlockExtractStream*>(context);
    // A short count is no failure here: a target that translates line ends answers with the translated length.
    self.m_callbackStatus.guard(
        [&] { self.m_normalBytes += self.m_target ? self.m_target->write(data, length) : length; });
}
