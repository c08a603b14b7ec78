#include "streams/HashStream.h"

#include "streams/ByteSpans.h"
#include "streams/TextScan.h"

#include <Arcavel/ByteOrder.h>
#include <Arcavel/VXSession.h>

namespace {

constexpr std::size_t kTextSampleSize = 8192;

} // namespace

VXPtr<VXHashStream> vxCreateHashStream(VXSession* session, VXStream* stream, VXUINT16 hashAlg)
{
    return HashStream::create(session, stream, hashAlg);
}

HashStreamPtr HashStream::create(VXSession* session, VXStream* stream, VXUINT16 hashAlg)
{
    HashStreamPtr hashes = vxMake<HashStream>(session, stream);
    if (hashAlg != VX_HASH_ALG_NONE)
        hashes->createHash(hashAlg);
    return hashes;
}

HashStream::HashStream(VXSession* session, VXStream* stream) : m_session(session), m_pStream(stream) {}

HashStream::~HashStream() = default;

void HashStream::feed(VXBytes bytes)
{
    for (const VXHashPtr& hash : m_hashes)
        hash->calculate(bytes.data(), size32(bytes));
    if (m_contentType == VX_CONTENT_UNKNOWN)
        classify(bytes);
}

void HashStream::classify(VXBytes bytes)
{
    const VXBytes sample = bytes.first(std::min(bytes.size(), kTextSampleSize - m_examined));
    m_examined += sample.size();
    if (!isAllText(sample))
        m_contentType = VX_CONTENT_BINARY;
    else if (m_examined == kTextSampleSize)
        m_contentType = VX_CONTENT_TEXT;
}

VXUINT32 HashStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    const VXUINT32 count = m_pStream->read(buffer, size);
    if (count != 0)
        feed(vxBytes(buffer, count));
    return count;
}

VXUINT32 HashStream::write(const void* buffer, VXUINT32 size)
{
    if (size == 0)
        return 0;
    feed(vxBytes(buffer, size));
    return m_pStream ? m_pStream->write(buffer, size) : size;
}

void HashStream::flush()
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    m_pStream->flush();
}

VXUINT64 HashStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    return m_pStream ? m_pStream->seek(offset, origin, segment) : 0;
}

VXUINT32 HashStream::getSegment()
{
    return m_pStream ? m_pStream->getSegment() : 0;
}

VXUINT32 HashStream::getSegmentCount()
{
    return m_pStream ? m_pStream->getSegmentCount() : 1;
}

void HashStream::close()
{
    if (m_pStream)
        flush();
    m_pStream.release();
}

VXBOOL HashStream::setSize(VXUINT64 size)
{
    flush();
    return m_pStream->setSize(size);
}

VXUINT32 HashStream::getStat(VXStat* stat)
{
    if (!m_pStream)
        return VX_STREAM_WRITE | VX_STREAM_REWIND;
    return m_pStream->getStat(stat) & ~(VX_STREAM_SEEK | VX_STREAM_SEGMENTED | VX_STREAM_RESIZE | VX_STREAM_SHARED);
}

VXBOOL HashStream::reserve(VXUINT32 size, VXUINT32 extra)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    return m_pStream->reserve(size, extra);
}

VXUINT32 HashStream::getCheckSum(VXUINT16 hashAlg)
{
    VXBuffer value;
    if (const VXHashPtr hash = getHash(hashAlg))
        hash->getHashValue(value);
    if (value.size() == sizeof(VXUINT32))
        return vxLoadUINT32(value.data(), VX_BIG_ENDIAN);
    return value.size() == sizeof(VXUINT16) ? vxLoadUINT16(value.data(), VX_BIG_ENDIAN) : 0;
}

void HashStream::addHash(VXHash* hash)
{
    VX_RAISE_IF(!hash, VX_E_INVALID_PARAMETER, "pHash == __null");
    if (!getHash(hash->getAlgorithmID()))
        m_hashes.emplace_back(hash);
}

VXHashPtr HashStream::createHash(VXUINT16 hashAlg)
{
    if (VXHashPtr listed = getHash(hashAlg))
        return listed;
    VXHashPtr hash = vxCreateHash(m_session, hashAlg);
    VX_RAISE_IF(!hash, VX_E_INVALID_PARAMETER, "!pHash");
    m_hashes.push_back(hash);
    return hash;
}

VXHashPtr HashStream::getHash(VXUINT16 hashAlg)
{
    const auto found =
        std::ranges::find(m_hashes, hashAlg, [](const VXHashPtr& hash) { return hash->getAlgorithmID(); });
    return found == m_hashes.end() ? VXHashPtr() : *found;
}

void HashStream::reset()
{
    for (const VXHashPtr& hash : m_hashes)
        hash->reset();
    m_contentType = VX_CONTENT_UNKNOWN;
    m_examined = 0;
}
