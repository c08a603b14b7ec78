/*
 * Expands Deflate data along two paths. `read` pulls from the resumable engine that algorithmStart
 * prepares in the work area, while `copyTo` runs the one-shot engine through the base class,
 * unless the constructor flag or an earlier `read` sends it through `read` as well. m_drained
 * records that the output has run out, and getStat withholds the end-of-file flag until then.
 */
#include "compress/DeflateExtractStream.h"

#include "codecs/Inflate.h"

#include <Arcavel/VXInterrupt.h>

CompressStreamPtr DeflateExtractStream::create(VXStream* stream, VX_COMPRESS_METHOD method, VXBOOL fReadInflate)
{
    VX_RAISE_IF(method != VX_COMPRESS_METHOD_DEFLATE && method != VX_COMPRESS_METHOD_DEFLATE64, VX_E_INVALID_PARAMETER);
    return start<DeflateExtractStream>(stream, kNoLevel, 0, method, fReadInflate);
}

void DeflateExtractStream::algorithmStart()
{
    // A void pointer carries no type, so the cast fixes which base's address the callback
    // receives.
    const int ret = vxinflate_reset(giveInput, workArea(), static_cast<BlockExtractStream*>(this), isPlainDeflate());
    VX_RAISE_IF(ret != CMP_NO_ERROR, VX_E_COMPRESS_INIT);
    m_inputGivenBack = m_drained = false;
}

VXUINT32 DeflateExtractStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "!pBuffer");
    vxCheckInterrupt();
    m_fReadInflate = true;

    const VXUINT32 count = vxinflate_read(workArea(), static_cast<LPBYTE>(buffer), size);
    // A failure kept from the input callback is raised before the engine's own error is looked at,
    // so the source's cause is not hidden behind a compression error.
    m_callbackStatus.raiseKept();
    // What came before damage is handed out first, and the next read tells of it.
    const int ret = vxinflate_error(workArea());
    VX_RAISE_IF(ret != CMP_NO_ERROR && count == 0, VX_E_COMPRESS_PROCESS);

    m_normalBytes += count;
    // If 100 bytes are asked for and 60 come, the end is reached. If exactly 100 come, it may show
    // only at the next read, which gives 0.
    m_drained = m_drained || count < size;
    if (!m_inputGivenBack)
        m_inputGivenBack = giveBackInput(vxinflate_unused(workArea(), nullptr));
    return count;
}

VXUINT32 DeflateExtractStream::getStat(VXStat* stat)
{
    // The source ends while output is still waiting in the engine.
    return (BlockExtractStream::getStat(stat) & ~(m_drained ? 0 : VX_STREAM_EOF)) | VX_STREAM_READ;
}

void DeflateExtractStream::copyTo(VXStream* target, VXUINT64 count, VXUINT64* read, VXUINT64* written)
{
    if (m_fReadInflate)
        return vxStreamCopyTo(this, target, count, read, written);
    BlockExtractStream::copyTo(target, count, read, written);
    m_drained = true;
}

int DeflateExtractStream::runEngine(VXCodecRead read, VXCodecWrite write, void* work, void* context)
{
    return vxinflate(read, write, work, context, isPlainDeflate());
}
