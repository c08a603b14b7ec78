#include "formats/binhex/BinHexExtractArchive.h"

#include "engine/ArchiveProgress.h"
#include "engine/single/SingleFileItem.h"
#include "streams/ByteSpans.h"
#include "streams/SubStream.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXArchiveFormats.h>
#include <Arcavel/VXStreamFactory.h>

#include <algorithm>
#include <vector>

namespace {

using Check = BinHexDecodeStream::Check;

struct Header {
    std::string name;
    VXUINT32 dataSize;
};

/// Passes over everything up to the marker line, and from there up to the first colon.
bool locateHeader(VXStream* lines)
{
    char buffer[100];
    for (std::string_view piece; !vxIsBinHexMarkerLine(piece);) {
        piece = {buffer, lines->read(buffer, sizeof buffer)};
        if (piece.empty())
            return false;
    }
    while (lines->read(buffer, 1) == 1) {
        if (buffer[0] == ':')
            return true;
    }
    return false;
}

/// Nothing when the data end inside the header.
std::optional<Header> readHeader(BinHexDecodeStream& decoder)
{
    // The version, the file's type and creator, and its Finder flags.
    constexpr std::size_t kUnusedSize = 11;
    constexpr std::size_t kForkSizesSize = 8;

    VXBYTE nameSize = 0;
    decoder.read(&nameSize, 1);
    std::vector<VXBYTE> bytes(nameSize + kUnusedSize + kForkSizesSize);
    decoder.read(bytes.data(), size32(bytes));
    const Check check = decoder.readCheckSum();
    if (check == Check::missing)
        return std::nullopt;
    VX_RAISE_IF(check == Check::differs, VX_E_BINHEX_CHECKSUM, "currentCrc != headerCrc");

    ByteReader fields(bytes);
    const VXBytes name = fields.bytes(nameSize);
    fields.skip(kUnusedSize);
    return Header{{name.begin(), name.end()}, fields.u32be()};
}

} // namespace

bool vxIsBinHexMarkerLine(std::string_view line)
{
    // BinHex itself names the program; the UNIX tools of the format word it their own way.
    constexpr std::string_view kMarkers[] = {"(This file must be converted with BinHex 4.0)",
                                             "(This file must be converted; you knew that already.)"};
    return std::ranges::any_of(
        kMarkers, [&](std::string_view marker) { return line.starts_with(marker) || line.ends_with(marker); });
}

ExtractArchivePtr vxCreateBinHexReader(VXSession*, VX_ARCHIVE_TYPE)
{
    return vxMake<BinHexExtractArchive>();
}

VXUINT32 BinHexExtractArchive::readItem(VXArchiveContext*, VXStream* archive, VXPtr<BaseArchiveItem>& item)
{
    const VXStreamPtr lines = vxCreateLineStream(archive, VX_LINE_SKIP_EMPTY);
    if (!locateHeader(lines))
        return VX_E_BINHEX_FORMAT;
    const VXUINT64 dataOffset = lines->tell();
    const auto decoder = vxMake<BinHexDecodeStream>(lines);
    const std::optional<Header> header = readHeader(*decoder);
    if (!header)
        return VX_E_BINHEX_FORMAT;

    VXStat stat = vxStatOfArchiveFile(archive);
    item = vxMake<BaseArchiveItem>();
    item->setCompressSize(stat.getSize());
    stat.setName(vxTrimStoredName(VXString(header->name)));
    stat.setSize(header->dataSize);
    item->setStat(stat, 0);
    item->setStreamPosition(dataOffset, 0, VX_ITEM_POSITION_DATA);
    if (hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL))
        m_unreadData = SubStream::create(decoder, header->dataSize);
    return VX_S_OK;
}

VXStreamPtr BinHexExtractArchive::openData(VXStream* archive)
{
    if (m_unreadData)
        return std::move(m_unreadData);
    const auto decoder = vxMake<BinHexDecodeStream>(archive);
    const std::optional<Header> header = readHeader(*decoder);
    VX_RAISE_IF(!header, VX_E_BINHEX_FORMAT);
    return SubStream::create(decoder, header->dataSize);
}

VXUINT64 BinHexExtractArchive::extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source,
                                             VXStream* target)
{
    const auto* fork = vx_qi<FilteredStream>(source);
    VX_RAISE_IF(!fork, VX_E_INVALID_PARAMETER, "!pFilterStream");
    auto* const decoder = dynamic_cast<BinHexDecodeStream*>(fork->getContainedStream());
    VX_RAISE_IF(!decoder, VX_E_INVALID_PARAMETER, "!pDecode");

    const VXUINT64 written = ExtractArchive::extractVerify(context, item, source, target);
    const VXUINT32 result = decoder->readCheckSum() == Check::matches ? VX_S_OK : VX_E_ARCHIVE_CHECKSUM;
    vxCheckAbort(ArchiveProgress(context, this).result(item, VX_PROGRESS_CHECKSUM, nullptr, result));
    return written;
}
