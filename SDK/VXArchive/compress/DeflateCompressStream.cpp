/*
 * Adapts the Deflate codec to the block compressor it derives from: each override makes one codec
 * call and passes the resulting status back unchanged.
 */
#include "compress/DeflateCompressStream.h"

#include "codecs/Deflate.h"
#include "compress/MethodRules.h"

CompressStreamPtr DeflateCompressStream::create(VXStream* stream, VX_COMPRESS_METHOD method, VXUINT16 level)
{
    VX_RAISE_IF(method != VX_COMPRESS_METHOD_DEFLATE && method != VX_COMPRESS_METHOD_DEFLATE64, VX_E_INVALID_PARAMETER);
    return start<DeflateCompressStream>(stream, level, 0, method);
}

int DeflateCompressStream::resetEngine(VXCodecWrite write, void* work, void* context)
{
    const VX_COMPRESS_METHOD method = getCompressMethodID();
    // The level is normalised at each reset, so 0 or an out-of-range value is settled before the
    // codec sees it. The last argument is false for Deflate64.
    return vxdeflate_reset(write, work, context, normalLevel(method, m_level), method == VX_COMPRESS_METHOD_DEFLATE);
}

int DeflateCompressStream::writeToEngine(void* work, LPCBYTE data, VXUINT32 size)
{
    return vxdeflate_write(work, data, size);
}

int DeflateCompressStream::flushEngine(void* work)
{
    return vxdeflate_flush(work);
}
