/*
 * Compresses a whole item with PPMd: level and options become a two-byte parameter word, and the
 * codec then pulls input and pushes output through two channels that call back into this stream.
 */
#include "compress/PPMdCompressStream.h"

#include "compress/PpmdHeader.h"

using namespace codecs;

CompressStreamPtr PPMdCompressStream::create(VXStream* stream, VXUINT16 level, VXUINT16 options)
{
    return start<PPMdCompressStream>(stream, level, options);
}

void PPMdCompressStream::compress(VXUINT64)
{
    constexpr unsigned kDefaultMegabytes = 16;
    // Level 1 is raised to order 2, and options of 300 are cut to 256 MiB, the most that the word
    // can express.
    const PpmdHeader header{std::clamp<unsigned>(m_level, ppmd::kMinOrder, ppmd::kMaxOrder),
                            m_options == 0 ? kDefaultMegabytes
                                           : std::min<unsigned>(m_options, PpmdHeader::kMaxMegabytes),
                            ppmd::Restoration::Restart};

    const auto read = [](LPBYTE buffer, VXUINT32 size, void* self) {
        return static_cast<PPMdCompressStream*>(self)->readNormal(buffer, size);
    };
    const auto write = [](LPCBYTE data, VXUINT32 size, void* self) {
        static_cast<PPMdCompressStream*>(self)->writeCompressed(data, size);
    };
    InputChannel input(read, this);
    OutputChannel output(write, this);

    VXBYTE word[sizeof(VXUINT16)];
    vxSaveUINT16(word, header.toWord(), VX_LITTLE_ENDIAN);
    // The word takes the same channel as the coded data, which keeps it in front of them.
    output.put(word);
    VX_RAISE_IF(!ppmd::EncodeFile(header.parameters(), input, output), VX_E_COMPRESS_PROCESS);
    output.flush();
}
