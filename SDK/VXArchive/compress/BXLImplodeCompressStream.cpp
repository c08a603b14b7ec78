/*
 * Connects BlockCompressStream to the vximplode functions, with the dictionary size carried as the
 * level and the literal mode as an option bit from create to resetEngine.
 */
#include "compress/BXLImplodeCompressStream.h"

#include "codecs/Implode.h"
#include "compress/MethodRules.h"

CompressStreamPtr BXLImplodeCompressStream::create(VXStream* stream, VXUINT16 dictSize, VXBOOL literalMode)
{
    VX_RAISE_IF(!vxIsImplodeDictionarySize(dictSize), VX_E_INVALID_PARAMETER,
                "!(dictSize == 1024 || dictSize == 2048 || dictSize == 4096)");
    // Any non-zero literalMode sets the same option bit, and resetEngine passes on just that bit
    // of m_options.
    return start<BXLImplodeCompressStream>(stream, dictSize, literalMode ? VX_COMPRESS_OPTION_CODED_LITERALS : 0);
}

int BXLImplodeCompressStream::resetEngine(VXCodecWrite write, void* work, void* context)
{
    return vximplode_reset(write, work, context, m_options & VX_COMPRESS_OPTION_CODED_LITERALS,
                           normalLevel(getCompressMethodID(), m_level));
}

int BXLImplodeCompressStream::writeToEngine(void* work, LPCBYTE data, VXUINT32 size)
{
    return vximplode_write(work, data, size);
}

int BXLImplodeCompressStream::flushEngine(void* work)
{
    return vximplode_flush(work);
}
