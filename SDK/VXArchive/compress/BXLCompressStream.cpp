/*
 * Feeds a resumable engine through its record: write lends it the caller's buffer and steps until
 * all input is taken, and close keeps stepping with VX_CODEC_FINISH until the engine reports its
 * end. Each step gets the whole of m_output as room and its output is written at once, so nothing
 * is held there between steps.
 */
#include "compress/BXLCompressStream.h"

#include "core/ScopeExit.h"

CompressStreamPtr BXLCompressStream::create(VXStream* stream, VX_COMPRESS_METHOD method, VXUINT16 level,
                                            VXUINT16 options, VXUINT32 bufferSize)
{
    if (!StreamEngine::supports(method) || bufferSize == 0)
        vxRaise(VX_E_INVALID_PARAMETER);
    return start<BXLCompressStream>(stream, level, options, method, bufferSize);
}

BXLCompressStream::BXLCompressStream(VX_COMPRESS_METHOD method, VXUINT32 bufferSize) : CompressStream(method, true)
{
    m_output.resize(bufferSize);
}

VXUINT32 BXLCompressStream::write(const void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "!pBuffer");
    vx_stream& record = m_engine->record();
    record.in_ptr = static_cast<LPCBYTE>(buffer);
    record.in_left = size;
    // After a failure the caller's buffer may be gone by the time the stream is closed.
    const ScopeExit dropInput([&record] { record.in_left = 0; });

    m_normalBytes += size;
    while (record.in_left != 0)
        stepAndWrite(VX_CODEC_RUN);
    return size;
}

void BXLCompressStream::flush()
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED, "m_pStream == NULL");
}

void BXLCompressStream::close()
{
    // Runs even when a finishing step raises. On a stream that is already closed the loop is
    // skipped and only this happens.
    const ScopeExit letGo([this] { closeNoFlush(); });
    for (bool complete = !m_pStream; !complete;)
        complete = stepAndWrite(VX_CODEC_FINISH);
}

bool BXLCompressStream::stepAndWrite(VX_CODEC_FLUSH flush)
{
    vx_stream& record = m_engine->record();
    record.out_ptr = m_output.data();
    record.out_left = m_output.size();
    const int err = m_engine->step(flush);
    VX_RAISE_IF(err < 0, flush == VX_CODEC_FINISH ? VX_E_COMPRESS_FINISH : VX_E_COMPRESS_PROCESS);
    // out_left is the room the step did not use: with a buffer of 4096 bytes and 1000 left, 3096
    // are written.
    writeCompressed(m_output.data(), m_output.size() - record.out_left);
    return err == VX_STEP_END;
}
