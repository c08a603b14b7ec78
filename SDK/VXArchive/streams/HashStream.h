#pragma once

#include <Arcavel/VXHashStream.h>
#include <Arcavel/VXTextTypes.h>

#include <vector>

class HashStream;
using HashStreamPtr = VXPtr<HashStream>;

/// The hash stream, which can also find out whether the data is text. Without a stream below it is never open, yet
/// hashes what is written.
class HashStream final : public VXInterface<HashStream, VX_IID_HASH_STREAM_IMPL, VXHashStream> {
public:
    static HashStreamPtr create(VXSession* session, VXStream* stream, VXUINT16 hashAlg);

    HashStream(VXSession* session, VXStream* stream);
    ~HashStream() override;

    /// Binary until something else is set. Data that is still being examined counts as text.
    VX_CONTENT_TYPE getContentType() const
    {
        return m_contentType == VX_CONTENT_UNKNOWN ? VX_CONTENT_TEXT : m_contentType;
    }
    /// `VX_CONTENT_UNKNOWN` has the first 8 KiB of the data decide.
    void setContentType(VX_CONTENT_TYPE type) { m_contentType = type; }

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    void flush() override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXUINT32 getSegment() override;
    VXUINT32 getSegmentCount() override;
    VXBOOL isOpen() override { return m_pStream.isValid(); }
    VXStreamPtr clone() override { return nullptr; }
    /// Flushes the stream below and lets go of it.
    void close() override;
    VXBOOL setSize(VXUINT64 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    VXBOOL reserve(VXUINT32 size, VXUINT32 extra = 0) override;

    VXUINT32 getCheckSum(VXUINT16 hashAlg) override;
    void addHash(VXHash* hash) override;
    VXHashPtr createHash(VXUINT16 hashAlg) override;
    VXHashPtr getHash(VXUINT16 hashAlg) override;
    void reset() override;

private:
    void feed(VXBytes bytes);
    void classify(VXBytes bytes);

    VXPtr<VXSession> m_session;
    VXStreamPtr m_pStream;
    std::vector<VXHashPtr> m_hashes;
    VX_CONTENT_TYPE m_contentType = VX_CONTENT_BINARY;
    std::size_t m_examined = 0;
};
