/*
 * Expands bzip2 data straight into the caller's buffer, with `m_buffer` holding the compressed
 * input. `read` alternates between `fetchInput` and the library until the caller's buffer is full
 * or the data have ended. At each end mark `onStreamEnd` either ends the whole expansion or starts
 * a fresh decoder on the input that is left. A failure is kept in `m_failure` and stays there
 * until the stream is reset.
 */
#include "compress/BZip2ExtractStream.h"

#include <Arcavel/VXInterrupt.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>

namespace {

constexpr int kQuiet = 0;
constexpr int kFullSpeed = 0;

} // namespace

CompressStreamPtr BZip2ExtractStream::create(VXStream* stream, VXUINT32 bufferSize, VXBOOL stopOnEnd)
{
    return start<BZip2ExtractStream>(stream, kNoLevel, 0, bufferSize, stopOnEnd);
}

BZip2ExtractStream::BZip2ExtractStream(VXUINT32 bufferSize, VXBOOL stopOnEnd)
    : CompressStream(VX_COMPRESS_METHOD_BZIP2, false), m_stopOnEnd(stopOnEnd)
{
    m_buffer.allocate(bufferSize);
}

VXUINT32 BZip2ExtractStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED, "m_pStream == NULL");
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "!pBuffer");
    vxCheckInterrupt();
    if (m_failure)
        std::rethrow_exception(m_failure);
    m_strm.next_out = static_cast<char*>(buffer);
    m_strm.avail_out = size;
    try {
        while (m_strm.avail_out > 0 && !m_ended) {
            // The library is called even without input, because it may still hold expanded bytes.
            // Only when it then leaves room in the output were the data cut short.
            const bool hasInput = fetchInput();
            const int err = BZ2_bzDecompress(&m_strm);
            VX_RAISE_IF(err < 0, err == BZ_DATA_ERROR ? VX_E_COMPRESS_BAD_DATA : VX_E_COMPRESS_PROCESS);
            if (err == BZ_STREAM_END)
                onStreamEnd();
            else
                VX_RAISE_IF(!hasInput && m_strm.avail_out > 0, VX_E_COMPRESS_PREMATURE_END, "!needInput");
        }
    } catch (...) {
        // What was expanded before the failure is handed out first, and the failure with every read after it.
        m_failure = std::current_exception();
        // If 40 of 100 bytes were expanded before the failure, this read returns 40 and the next
        // one raises. With none expanded there is nothing to return, so it raises at once.
        if (m_strm.avail_out == size)
            throw;
    }
    const VXUINT32 delivered = size - m_strm.avail_out;
    m_normalBytes += delivered;
    return delivered;
}

void BZip2ExtractStream::algorithmStart()
{
    // Also forgets input left from before a rewind. The null allocator fields make the library use
    // its own allocator.
    m_strm = {};
    m_ended = false;
    m_failure = nullptr;
    startDecoder();
}

void BZip2ExtractStream::startDecoder()
{
    const int err = BZ2_bzDecompressInit(&m_strm, kQuiet, kFullSpeed);
    VX_RAISE_IF(err != BZ_OK, VX_E_COMPRESS_INIT);
}

bool BZip2ExtractStream::fetchInput()
{
    if (m_strm.avail_in == 0) {
        m_strm.next_in = m_buffer.chars();
        m_strm.avail_in = readCompressed(m_buffer.base(), m_buffer.size());
    }
    return m_strm.avail_in > 0;
}

void BZip2ExtractStream::onStreamEnd()
{
    // The order matters: with `m_stopOnEnd` nothing behind the stream is fetched or examined, and
    // `skipZeroPadding` needs the byte that `fetchInput` has made sure of.
    m_ended = m_stopOnEnd || !fetchInput() || skipZeroPadding();
    if (m_ended) {
        // `readCompressed` counted whole buffers. If 4096 bytes were read and 96 lie behind the
        // end, the count drops by 96, even when the source cannot seek back.
        m_compressBytes -= m_strm.avail_in;
        giveBackInput(m_strm.avail_in);
        return;
    }
    // Checked before the restart, since a new decoder would report foreign bytes as
    // `VX_E_COMPRESS_PROCESS`.
    VX_RAISE_IF(!beginsAnotherStream(), VX_E_COMPRESS_TRAILING_DATA);
    // Both calls leave the record's input and output as they are.
    BZ2_bzDecompressEnd(&m_strm);
    startDecoder();
}

bool BZip2ExtractStream::skipZeroPadding()
{
    if (*m_strm.next_in != 0)
        return false;
    do {
        const std::span input(m_strm.next_in, m_strm.avail_in);
        VX_RAISE_IF(std::ranges::any_of(input, [](char byte) { return byte != 0; }), VX_E_COMPRESS_TRAILING_DATA);
        // Marks the buffer as used up, without which `fetchInput` would not read the next one.
        m_strm.avail_in = 0;
    } while (fetchInput());
    return true;
}

bool BZip2ExtractStream::beginsAnotherStream()
{
    constexpr std::string_view kSignature = "BZh";
    // The signature may straddle two reads. With only "BZ" left, both bytes move to the front and
    // the read continues behind them.
    if (m_strm.avail_in < kSignature.size()) {
        std::memmove(m_buffer.chars(), m_strm.next_in, m_strm.avail_in);
        m_strm.next_in = m_buffer.chars();
        m_strm.avail_in += readCompressed(m_buffer.chars() + m_strm.avail_in, m_buffer.size() - m_strm.avail_in);
    }
    // At the end of the input fewer than three bytes may remain; the shorter view then compares
    // unequal.
    return std::string_view(m_strm.next_in, std::min<std::size_t>(m_strm.avail_in, kSignature.size())) == kSignature;
}
