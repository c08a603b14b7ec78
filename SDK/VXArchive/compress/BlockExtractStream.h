#pragma once

#include "codecs/BlockCodec.h"
#include "compress/CallbackStatus.h"
#include "compress/PushExtractStream.h"

#include <Arcavel/VXBuffer.h>

/// An extractor over a block engine, which expands a whole item in one call, pulling its input from one call-back and
/// pushing its output to another.
class BlockExtractStream : public PushExtractStream {
protected:
    explicit BlockExtractStream(VX_COMPRESS_METHOD method) : PushExtractStream(method) {}

    /// Runs the engine over the whole item and returns its VX_CODEC_RESULT.
    virtual int runEngine(VXCodecRead read, VXCodecWrite write, void* work, void* context) = 0;

    /// The work area of the stream's method, which stays in place.
    void* workArea();
    /// The read call-back. Its context is the stream, as a BlockExtractStream.
    static VXUINT32 giveInput(LPBYTE buffer, VXUINT32 size, void* context) noexcept;

    CallbackStatus m_callbackStatus;

private:
    void expand(VXStream* target, VXUINT64 count) final;
    static void takeOutput(LPCBYTE data, VXUINT32 length, void* context) noexcept;

    VXBuffer m_workArea;
    VXStream* m_target = nullptr; ///< Of the running `copyTo`.
};
