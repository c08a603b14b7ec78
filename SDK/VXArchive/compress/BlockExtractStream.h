#pragma once

#include "codecs/BlockCodec.h"
#include "compress/CallbackStatus.h"
#include "compress/CompressStream.h"

#include <Arcavel/VXBuffer.h>

/// An extractor over a block engine, which expands a whole item in one call, pulling its input from one call-back and
/// pushing its output to another. It can only be copied from, unless the final class overrides `read`.
class BlockExtractStream : public CompressStream {
public:
    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    /// Expands the whole item, whatever `count` is. Without a `target` the output is only counted.
    void copyTo(VXStream* target, VXUINT64 count = VX_COPY_ALL, VXUINT64* read = nullptr,
                VXUINT64* written = nullptr) override;

protected:
    explicit BlockExtractStream(VX_COMPRESS_METHOD method) : CompressStream(method, false) {}

    /// Runs the engine over the whole item and returns its VX_CODEC_RESULT.
    virtual int runEngine(VXCodecRead read, VXCodecWrite write, void* work, void* context) = 0;

    /// The work area of the stream's method, which stays in place.
    void* workArea();
    /// The read call-back. Its context is the stream, as a BlockExtractStream.
    static VXUINT32 giveInput(LPBYTE buffer, VXUINT32 size, void* context) noexcept;

    CallbackStatus m_callbackStatus;

private:
    static void takeOutput(LPCBYTE data, VXUINT32 length, void* context) noexcept;

    VXBuffer m_workArea;
    VXStream* m_target = nullptr; ///< Of the running `copyTo`.
};
