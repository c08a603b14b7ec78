/*
 * Expands the packed data of one entry with the decoder that its method string selects. The
 * constructor settles the choice, so an unsupported method fails there and not in `expand`.
 */
#include "formats/lha/LhaExtractStream.h"

#include "formats/lha/LhaArchiveItem.h"
#include "formats/readonly/PackedData.h"

namespace {

constexpr std::pair<std::string_view, codecs::LzhMethod> kMethods[] = {
    {"-lh4-", codecs::kLh4},
    {"-lh5-", codecs::kLh5},
    {"-lh6-", codecs::kLh6},
    {"-lh7-", codecs::kLh7},
};

constexpr std::string_view kLz5 = "-lz5-";

const codecs::LzhMethod* lzhMethodOf(const LhaHeader& header)
{
    for (const auto& [name, method] : kMethods) {
        if (name == header.method)
            return &method;
    }
    // Null stands for stored data, links and -lz5-, which `m_isLz5` tells apart later. Anything
    // else raises, a plain folder's -lhd- included.
    VX_RAISE_IF(!header.isStored() && !header.isLink() && header.method != kLz5, VX_E_LZH_UNSUPPORTED_METHOD,
                header.method.c_str());
    return nullptr;
}

} // namespace

LhaExtractStream::LhaExtractStream(const LhaArchiveItem* item)
    : PushExtractStream(item->getCompressMethodID()), m_lzhMethod(lzhMethodOf(item->getHeader())),
      m_isLz5(item->getHeader().method == kLz5), m_packedSize(item->getCompressSize()), m_size(item->getSize())
{}

void LhaExtractStream::expand(VXStream* target, VXUINT64 count)
{
    PackedData data(m_pStream, m_packedSize, [&](VXBytes bytes) { deliver(target, bytes); });
    // The decoders get the entry's whole size whatever `count` is; a plain copy stops at the
    // smaller of the two.
    const bool complete = m_lzhMethod ? data.expand(*m_lzhMethod, m_size)
                          : m_isLz5   ? data.expandLz5(m_size)
                                      : data.copy(std::min(count, m_size));
    VX_RAISE_IF(!complete, VX_E_COMPRESS_BAD_DATA);
    m_compressBytes += m_packedSize;
}
