#include "compress/BXLExtractStream.h"

#include <Arcavel/VXInterrupt.h>

CompressStreamPtr BXLExtractStream::create(VXStream* stream, VX_COMPRESS_METHOD method, VXUINT32 bufferSize)
{
    const bool ok = StreamEngine::supports(method) && bufferSize != 0;
    VX_RAISE_IF(!ok, VX_E_INVALID_PARAMETER);
    return start<BXLExtractStream>(stream, kNoLevel, 0, method, bufferSize);
}

BXLExtractStream::BXLExtractStream(VX_COMPRESS_METHOD method, VXUINT32 bufferSize) : CompressStream(method, false)
{
    m_input.resize(bufferSize);
}

void BXLExtractStream::algorithmStart()
{
    m_engine.emplace(getCompressMethodID());
    m_state = State::Running;
}

VXUINT32 BXLExtractStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "!pBuffer");
    vxCheckInterrupt();
    vx_stream& record = m_engine->record();
    record.out_ptr = static_cast<LPBYTE>(buffer);
    record.out_left = size;
    while (m_state == State::Running && record.out_left != 0)
        m_state = advance();

    // What came before damage or a cut is handed out first, and the next read tells what stopped it.
    const VXUINT32 count = size - record.out_left;
    VX_RAISE_IF(m_state == State::Damaged && count == 0, VX_E_COMPRESS_PROCESS, "err < 0");
    VX_RAISE_IF(m_state == State::CutOff && count == 0, VX_E_COMPRESS_PREMATURE_END, "!needInput");
    m_normalBytes += count;
    return count;
}

BXLExtractStream::State BXLExtractStream::advance()
{
    vx_stream& record = m_engine->record();
    if (record.in_left == 0) {
        record.in_left = readCompressed(m_input.data(), m_input.size());
        record.in_ptr = m_input.data();
    }

    int result = m_engine->step(VX_CODEC_RUN);
    // Only a step that has run dry is told to finish, so that bits without a code are not taken for a cut.
    if (result == VX_STEP_OK && isInputEnded() && record.in_left == 0 && record.out_left != 0) {
        result = m_engine->step(VX_CODEC_FINISH);
        if (result == VX_STEP_PREMATURE_END || (result == VX_STEP_OK && record.out_left != 0))
            return State::CutOff;
    }
    if (result != VX_STEP_END)
        return result == VX_STEP_OK ? State::Running : State::Damaged;

    giveBackInput(record.in_left);
    m_compressBytes -= record.in_left;
    return State::Complete;
}

VXUINT32 BXLExtractStream::getStat(VXStat* stat)
{
    // The source ends while output is still waiting in the engine.
    return CompressStream::getStat(stat) & ~(m_state == State::Complete ? 0 : VX_STREAM_EOF);
}
