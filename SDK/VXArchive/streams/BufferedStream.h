#pragma once

#include "streams/FilteredStream.h"

#include <Arcavel/VXBuffer.h>

class BufferedStream;
using BufferedStreamPtr = VXPtr<BufferedStream>;

/// Puts one buffer in front of a stream, so that many small reads or writes reach it as few large ones.
///
/// A write drops whatever was read ahead without moving the stream below back: seek first when changing from reading
/// to writing. `getSegment` answers for the stream below, which is ahead of the reader.
class BufferedStream final : public VXInterface<BufferedStream, VX_IID_BUFFERED_STREAM, FilteredStream> {
public:
    static BufferedStreamPtr create(VXStream* stream, VXUINT32 bufferSize);

    BufferedStream(VXStream* stream, VXUINT32 bufferSize);
    ~BufferedStream() override;

    /// Between these two lie the bytes that have been handed out since the buffer was last filled.
    LPCBYTE getBuffer() const { return m_buffer.data(); }
    LPCBYTE getBufferCurrent() const { return m_readAhead.data() ? m_readAhead.data() : getBuffer(); }

    /// Returns fewer bytes than asked only at the end of the data.
    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// Writes the pending bytes down. The stream below is not flushed.
    void flush() override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    void close() override;
    VXBOOL setSize(VXUINT64 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

private:
    VXBuffer m_buffer;
    // At most one of the two is in use.
    VXBytes m_readAhead;
    VXUINT32 m_pending = 0;
};
