#pragma once

#include <Arcavel/VXCompressStream.h>

/// The base of every method stream, and itself the stream of the stored method: it holds the stream below, the
/// counters and the place to rewind to. A method overrides `algorithmStart`, `algorithmEnd` and the data operations
/// of its direction.
class CompressStream : public VXInterface<CompressStream, VX_IID_COMPRESS_STREAM_IMPL, VXCompressStream> {
public:
    /// The level that streams without one are reset with.
    static constexpr VXUINT16 kNoLevel = 0xFFFF;

    /// A stream of the stored method, which only counts what passes.
    static VXPtr<CompressStream> create(VXStream* stream, VXBOOL compress);
    /// A stream of any method; see `vxCreateCompressStreamEx`.
    static VXPtr<CompressStream> create(VXSession* session, VXStream* stream, VXBOOL compress,
                                        VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options, VXUINT32 size);

    CompressStream(VX_COMPRESS_METHOD method, VXBOOL compress) : m_method(method), m_compress(compress) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    void flush() override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXBOOL isOpen() override { return m_pStream.isValid(); }
    VXStreamPtr clone() override { return nullptr; }
    void close() override { closeNoFlush(); }
    VXBOOL setSize(VXUINT64 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    VXBOOL reserve(VXUINT32 size, VXUINT32 extra = 0) override;

    void reset(VXStream* stream, VXUINT16 level, VXUINT16 options) override;
    void closeNoFlush() final;
    VXBOOL isCompressing() final { return m_compress; }
    VX_COMPRESS_METHOD getCompressMethodID() final { return m_method; }
    VXUINT64 getCompressBytes() override { return m_compressBytes; }
    VXUINT64 getNormalBytes() override { return m_normalBytes; }
    float getCompressRatio() final;

protected:
    /// Makes a stream of the class `Method` and starts it on `stream`.
    template <class Method, class... Arguments>
    static VXPtr<CompressStream> start(VXStream* stream, VXUINT16 level, VXUINT16 options, Arguments... arguments)
    {
        const VXPtr<CompressStream> created = vxMake<Method>(arguments...);
        created->reset(stream, level, options);
        return created;
    }

    /// Sets the engine up for `m_level` and `m_options`, which are as the caller gave them.
    virtual void algorithmStart() {}
    /// Drops the engine's state without writing. Called once after each `algorithmStart` that succeeded, except on
    /// destruction.
    virtual void algorithmEnd() {}

    VXBOOL isStarted() const { return m_started; }
    /// Calls `algorithmEnd` if that is due.
    void endAlgorithm();
    /// For a compressor's destructor, which has nobody to report a failure to.
    void closeQuietly() noexcept;

    /// Fills `buffer` from the stream below and counts the bytes. Fewer than `size` come only at the end of the input.
    VXUINT32 readCompressed(void* buffer, VXUINT32 size);
    VXBOOL isInputEnded() const { return m_inputEnded; }
    /// Moves the stream below back over `count` bytes that were read beyond the data; false when it cannot seek.
    VXBOOL giveBackInput(VXUINT32 count);
    /// Writes all the bytes to the stream below and counts them.
    void writeCompressed(const void* data, VXUINT32 size);

    VXStreamPtr m_pStream;
    VXUINT16 m_level = kNoLevel;
    VXUINT16 m_options = 0;
    VXUINT64 m_compressBytes = 0;
    VXUINT64 m_normalBytes = 0;

private:
    const VX_COMPRESS_METHOD m_method;
    const VXBOOL m_compress;
    VXBOOL m_started = false;
    VXBOOL m_inputEnded = false;
    VXUINT64 m_startPosition = 0;
    VXUINT32 m_startSegment = 0;
};

using CompressStreamPtr = VXPtr<CompressStream>;
