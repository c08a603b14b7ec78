/*
 * Feeds the caller's bytes to libbz2 and writes what it returns to the stream below. Both `write`
 * and `close` work through `step`, which hands the library the whole of `m_buffer` as room for
 * output and empties it again before returning. The data are complete only once `close` has run
 * the library to its end mark.
 */
#include "compress/BZip2CompressStream.h"

#include "core/ScopeExit.h"

namespace {

constexpr int kLargestBlockSize = 9;
constexpr int kQuiet = 0;
constexpr int kWorkFactor = 30;

} // namespace

CompressStreamPtr BZip2CompressStream::create(VXStream* stream, VXUINT16 level, VXUINT32 bufferSize)
{
    return start<BZip2CompressStream>(stream, level, 0, bufferSize);
}

BZip2CompressStream::BZip2CompressStream(VXUINT32 bufferSize) : CompressStream(VX_COMPRESS_METHOD_BZIP2, true)
{
    m_buffer.allocate(bufferSize);
}

BZip2CompressStream::~BZip2CompressStream()
{
    // Done here because a base destructor would no longer reach this class's `close` and
    // `algorithmEnd`.
    closeQuietly();
}

VXUINT32 BZip2CompressStream::write(const void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED, "m_pStream == NULL");
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "!pBuffer");
    // Also runs when a step raises, so that a later `close` does not make the library read from a
    // buffer the caller may have freed.
    const ScopeExit forgetInput([this] { m_strm.avail_in = 0; });
    m_strm.next_in = static_cast<char*>(const_cast<void*>(buffer));
    m_strm.avail_in = size;
    while (m_strm.avail_in > 0)
        step(BZ_RUN, VX_E_COMPRESS_PROCESS);
    m_normalBytes += size;
    return size;
}

void BZip2CompressStream::flush()
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED, "m_pStream == NULL");
}

void BZip2CompressStream::close()
{
    const ScopeExit release([this] { closeNoFlush(); });
    // Finishing takes as many steps as the remaining output fills buffers. A stream that is not
    // open has nothing to finish.
    for (bool ended = !m_pStream; !ended;)
        ended = step(BZ_FINISH, VX_E_COMPRESS_FINISH) == BZ_STREAM_END;
}

void BZip2CompressStream::algorithmStart()
{
    // Level 3 stays 3, while 0, 12 and `kNoLevel` all become 9.
    const int blockSize = m_level == 0 || m_level > kLargestBlockSize ? kLargestBlockSize : m_level;
    m_strm = {};
    const int err = BZ2_bzCompressInit(&m_strm, blockSize, kQuiet, kWorkFactor);
    VX_RAISE_IF(err != BZ_OK, VX_E_COMPRESS_INIT);
}

int BZip2CompressStream::step(int action, VXUINT32 failureStatus)
{
    m_strm.next_out = m_buffer.chars();
    m_strm.avail_out = m_buffer.size();
    const int err = BZ2_bzCompress(&m_strm, action);
    // The library's progress codes are positive, so only negative results are failures.
    VX_RAISE_IF(err < 0, failureStatus);
    writeCompressed(m_buffer.base(), m_buffer.size() - m_strm.avail_out);
    return err;
}
