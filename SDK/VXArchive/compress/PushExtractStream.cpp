#include "compress/PushExtractStream.h"

#include <Arcavel/VXInterrupt.h>

VXUINT32 PushExtractStream::read(void*, VXUINT32)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    vxRaise(VX_E_STREAM_CANNOT_READ);
}

VXUINT32 PushExtractStream::getStat(VXStat* stat)
{
    return (CompressStream::getStat(stat) & ~VX_STREAM_READ) | VX_STREAM_STORED;
}

void PushExtractStream::copyTo(VXStream* target, VXUINT64 count, VXUINT64* read, VXUINT64* written)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    expand(target, count);
    if (read)
        *read = getCompressBytes();
    if (written)
        *written = getNormalBytes();
}

void PushExtractStream::deliver(VXStream* target, VXBytes data)
{
    // A few bytes may expand for a long time, with no listener that is asked on the way.
    vxCheckInterrupt();
    const auto size = static_cast<VXUINT32>(data.size());
    // A short count is no failure here: a target that translates line ends answers with the translated length.
    m_normalBytes += target && size > 0 ? target->write(data.data(), size) : size;
}
