/*
 * Plugs the one-shot Shrink decoder into the block extractor: callbacks, work area and context
 * pass straight through, and the codec's status goes back unchanged.
 */
#pragma once

#include "codecs/Unshrink.h"
#include "compress/BlockExtractStream.h"

/// Expands Shrink, by `copyTo` only.
class ShrunkExtractStream final : public BlockExtractStream {
public:
    static CompressStreamPtr create(VXStream* stream) { return start<ShrunkExtractStream>(stream, kNoLevel, 0); }

    ShrunkExtractStream() : BlockExtractStream(VX_COMPRESS_METHOD_SHRINK) {}

private:
    int runEngine(VXCodecRead read, VXCodecWrite write, void* work, void* context) override
    {
        return vxunshrink(read, write, work, context);
    }
};
