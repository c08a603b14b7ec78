#pragma once

#include <Arcavel/VXStream.h>

#include <atomic>

/// The stream that a writer writes its archive to. It passes everything on, interface queries too, and remembers the
/// first failure to write. A failing item cannot tell whether its source or the output was at fault, and only the
/// first can be passed over: the bytes lost from the output may have belonged to earlier items.
class OutputStream final : public VXStream {
public:
    /// With `output`, this stream stages data on their way there, and its failures count as that one's.
    explicit OutputStream(VXStream* inner, OutputStream* output = nullptr) : m_inner(inner), m_output(output) {}

    /// `VX_S_OK` while nothing has failed. May be asked from any thread.
    VXUINT32 getWriteError() const { return m_writeError; }

    void* getInterface(VXUINT32 id) override;
    /// Raises `VX_E_STREAM_FULL` rather than taking less.
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    void flush() override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXBOOL setSize(VXUINT64 size) override;
    VXBOOL reserve(VXUINT32 size, VXUINT32 extra = 0) override;

    VXUINT32 read(void* buffer, VXUINT32 size) override { return m_inner->read(buffer, size); }
    VXUINT64 tell() override { return m_inner->tell(); }
    VXUINT32 getSegment() override { return m_inner->getSegment(); }
    VXUINT32 getSegmentCount() override { return m_inner->getSegmentCount(); }
    VXBOOL isOpen() override { return m_inner->isOpen(); }
    VXStreamPtr clone() override { return m_inner->clone(); }
    void close() override { m_inner->close(); }
    VXUINT32 getStat(VXStat* stat = nullptr) override { return m_inner->getStat(stat); }

private:
    template <class Operation>
    auto watch(Operation operation);

    const VXStreamPtr m_inner;
    const VXPtr<OutputStream> m_output;
    std::atomic<VXUINT32> m_writeError = VX_S_OK;
};
