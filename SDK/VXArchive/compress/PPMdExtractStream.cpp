/*
 * Expands PPMd data: the leading word gives the model's parameters, then the codec pulls from
 * readCompressed and pushes to `deliver`.
 */
#include "compress/PPMdExtractStream.h"

#include "compress/PpmdHeader.h"

using namespace codecs;

CompressStreamPtr PPMdExtractStream::create(VXStream* stream)
{
    return start<PPMdExtractStream>(stream, kNoLevel, 0);
}

void PPMdExtractStream::expand(VXStream* target, VXUINT64)
{
    VXBYTE word[sizeof(VXUINT16)];
    // Input too short for the word, empty input included, ends without output and without an
    // error.
    if (readCompressed(word, sizeof word) < sizeof word)
        return;
    const auto header = PpmdHeader::fromWord(vxLoadUINT16(word, VX_LITTLE_ENDIAN));
    VX_RAISE_IF(!header, VX_E_COMPRESS_BAD_DATA);

    const auto read = [](LPBYTE buffer, VXUINT32 size, void* self) {
        return static_cast<PPMdExtractStream*>(self)->readCompressed(buffer, size);
    };
    const auto write = [](LPCBYTE data, VXUINT32 size, void* context) {
        auto& self = *static_cast<PPMdExtractStream*>(context);
        self.deliver(self.m_target, {data, size});
    };
    m_target = target;
    InputChannel input(read, this);
    OutputChannel output(write, this);

    VX_RAISE_IF(!ppmd::DecodeFile(header->parameters(), input, output), VX_E_COMPRESS_BAD_DATA);
    output.flush();
    // The channel may have fetched more than the decoder used, so the surplus is taken off the
    // compressed count.
    m_compressBytes -= input.unusedBytes();
}
