#pragma once

#include "codecs/BlockCodec.h"
#include "compress/CallbackStatus.h"
#include "compress/CompressStream.h"

#include <Arcavel/VXBuffer.h>

/// A compressor over a block engine, which is reset, written to and flushed, and hands its output to a call-back.
/// The final class closes it on destruction.
class BlockCompressStream : public CompressStream {
public:
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    void close() override;

protected:
    explicit BlockCompressStream(VX_COMPRESS_METHOD method) : CompressStream(method, true) {}

    // The engine's three functions, each returning its VX_CODEC_RESULT.
    virtual int resetEngine(VXCodecWrite write, void* work, void* context) = 0;
    virtual int writeToEngine(void* work, LPCBYTE data, VXUINT32 size) = 0;
    virtual int flushEngine(void* work) = 0;

    /// Ends the compressed data, unless that has been done.
    void finish();

private:
    void algorithmStart() override;
    static void takeOutput(LPCBYTE data, VXUINT32 length, void* context) noexcept;

    VXBuffer m_workArea;
    CallbackStatus m_callbackStatus;
};
