/*
 * Expands implode data in two ways. For BXL data, read creates a BXLExtractStream on first use,
 * and from then on getStat and copyTo go to that reader as well; otherwise the base class does the
 * work, with runEngine choosing between vxexplode and vxexpl.
 */
#include "compress/BXLImplodeExtractStream.h"

#include "codecs/Implode.h"
#include "compress/BXLExtractStream.h"

namespace {

/// Two header bytes and the end code: too short for the engine, but what an empty item compresses to.
constexpr VXUINT64 kEmptyStreamSize = 4;

} // namespace

CompressStreamPtr BXLImplodeExtractStream::create(VXStream* stream, VX_COMPRESS_METHOD method, VXUINT16 zipFlags)
{
    VX_RAISE_IF(method != VX_COMPRESS_METHOD_IMPLODE && method != VX_COMPRESS_METHOD_BXL_IMPLODE,
                VX_E_INVALID_PARAMETER);
    return start<BXLImplodeExtractStream>(stream, kNoLevel, 0, method, zipFlags);
}

VXUINT32 BXLImplodeExtractStream::read(void* buffer, VXUINT32 size)
{
    // The base class also answers for a closed stream, so no reader is created on a null
    // m_pStream.
    if (!m_pStream || !isBxl())
        return BlockExtractStream::read(buffer, size);
    if (!m_reader)
        m_reader = BXLExtractStream::create(m_pStream, VX_COMPRESS_METHOD_BXL_IMPLODE, VX_COMPRESS_BUFFER_SIZE);
    return m_reader->read(buffer, size);
}

VXUINT32 BXLImplodeExtractStream::getStat(VXStat* stat)
{
    if (m_reader)
        return m_reader->getStat(stat) | VX_STREAM_READ | VX_STREAM_STORED;
    return BlockExtractStream::getStat(stat) | (isBxl() ? VX_STREAM_READ : 0);
}

void BXLImplodeExtractStream::copyTo(VXStream* target, VXUINT64 count, VXUINT64* read, VXUINT64* written)
{
    // After a read, only the reader knows where the data goes on.
    if (m_reader)
        return m_reader->copyTo(target, count, read, written);
    BlockExtractStream::copyTo(target, count, read, written);
}

void BXLImplodeExtractStream::algorithmEnd()
{
    if (m_reader)
        m_reader->close();
}

int BXLImplodeExtractStream::runEngine(VXCodecRead read, VXCodecWrite write, void* work, void* context)
{
    const int result = isBxl() ? vxexplode(read, write, work, context) : vxexpl(read, write, work, context, m_zipFlags);
    // Both counts must match: four bytes consumed and none produced is an empty item and succeeds,
    // while the same result after three bytes stays an error.
    const bool isEmptyItem = result == CMP_TOO_SHORT && m_compressBytes == kEmptyStreamSize && m_normalBytes == 0;
    return isEmptyItem ? CMP_NO_ERROR : result;
}
