/*
 * Connects the `zextract` engine to the block extractor, which supplies its input and output
 * call-backs.
 */
#pragma once

#include "codecs/Uncompress.h"
#include "compress/BlockExtractStream.h"

/// Expands a file of UNIX compress, header included, by `copyTo` only.
class CompressLZWExtractStream final : public BlockExtractStream {
public:
    static CompressStreamPtr create(VXStream* stream) { return start<CompressLZWExtractStream>(stream, kNoLevel, 0); }

    CompressLZWExtractStream() : BlockExtractStream(VX_COMPRESS_METHOD_LZW) {}

private:
    int runEngine(VXCodecRead read, VXCodecWrite write, void* work, void* context) override
    {
        // Every engine failure becomes bad data. A failed read or write keeps its own status,
        // since `expand` raises that first.
        return zextract(read, write, work, context) == CMP_NO_ERROR ? CMP_NO_ERROR : CMP_BAD_DATA;
    }
};
