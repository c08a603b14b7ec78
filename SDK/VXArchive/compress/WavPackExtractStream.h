#pragma once

#include "compress/CallbackStatus.h"
#include "compress/PushExtractStream.h"

#include <cstdio>
#include <memory>
#include <vector>
#include <wavpack/wavpack.h>

/// Rebuilds an audio file from WavPack data, by `copyTo` only, which honours its count: the file's stored header, the
/// samples as little-endian integers, the stored trailer.
class WavPackExtractStream final : public PushExtractStream {
public:
    static CompressStreamPtr create(VXStream* stream);

    WavPackExtractStream() : PushExtractStream(VX_COMPRESS_METHOD_WAVPACK) {}

private:
    struct Closer {
        void operator()(WavpackContext* context) const { WavpackCloseFile(context); }
    };

    void algorithmStart() override;
    void expand(VXStream* target, VXUINT64 count) override;
    void open();
    /// Both put the next piece of the file in m_output, which stays empty when they have none.
    void takeWrapper();
    void takeSamples();

    static VXINT32 readBytes(void* self, void* buffer, VXINT32 size) noexcept;
    static int pushBackByte(void* self, int byte) noexcept;

    std::unique_ptr<WavpackContext, Closer> m_context;
    std::vector<VXINT32> m_samples;
    VXBuffer m_output;
    /// What has not been delivered of m_output.
    VXBytes m_pending;
    int m_pushedBack = EOF;
    CallbackStatus m_callbackStatus;
};
