/*
 * Finds the begin line of an encoded text, makes one item from its mode and name, and decodes the
 * lines after it as that item's data. The line reader and the decoder are chained, so the decoder
 * goes on from the line where the search for the begin line stopped. For a non-sequential archive,
 * readItem decodes everything once to learn the size and openData builds the chain anew; for a
 * sequential one, openData hands out the chain that readItem has left at the data.
 */
#include "formats/text/UUDecodeArchive.h"

#include "engine/single/SingleFileItem.h"
#include "engine/single/UnsizedItem.h"
#include "streams/DecodeStream.h"
#include "streams/LineStream.h"
#include "streams/ProgressStream.h"

#include <Arcavel/VXStreamFactory.h>

#include <sys/stat.h>

namespace {

struct BeginLine {
    bool isBase64 = false;
    VXUINT32 mode = 0;
    std::string name;
};

class UUArchiveItem final : public UnsizedItem {
public:
    VXUINT32 getUsageMask() const override
    {
        // A compressed size of zero counts as unknown and is not offered, as for a sequential
        // archive, where readItem sets none.
        return UnsizedItem::getUsageMask() & ~(m_compressSize ? 0 : VX_ITEM_USAGE_COMPRESS_SIZE);
    }
};

/// What follows the word "begin". Nothing when that is no mode and name.
std::optional<BeginLine> parseBeginLine(std::string_view rest)
{
    constexpr std::string_view kBase64Mark = "-base64";
    BeginLine line{.isBase64 = rest.starts_with(kBase64Mark)};
    rest.remove_prefix(line.isBase64 ? kBase64Mark.size() : 0);
    if (!rest.starts_with(' '))
        return std::nullopt;

    // Masking after each digit keeps the low twelve bits, so a long number cannot overflow: "644"
    // gives 6, 52, 420, which is octal 644, and "100644" ends at the same value.
    for (rest.remove_prefix(1); !rest.empty() && rest.front() >= '0' && rest.front() <= '9'; rest.remove_prefix(1))
        line.mode = (line.mode * 8 + (rest.front() - '0')) & ALLPERMS;
    line.name = rest.substr(rest.starts_with(' ') ? 1 : 0);
    return line.name.empty() ? std::nullopt : std::optional(line);
}

/// The first line that starts with "begin" decides.
std::optional<BeginLine> findBeginLine(VXStream* lines)
{
    constexpr std::string_view kBegin = "begin";
    char buffer[kUUMaxLineSize];
    while (const VXUINT32 size = lines->read(buffer, sizeof buffer)) {
        if (const std::string_view line(buffer, size); line.starts_with(kBegin))
            return parseBeginLine(line.substr(kBegin.size()));
    }
    return std::nullopt;
}

VXStreamPtr linesOf(VXStream* text)
{
    return LineStream::create(text, VX_LINE_SKIP_EMPTY, kUUBufferSize);
}

/// A text cut at the end of a line is told by the end mark that it lacks.
VXStreamPtr dataOf(VXStream* lines, VX_ENCODE_TYPE encoding)
{
    return DecodeStream::create(lines, encoding, kUUBufferSize, true);
}

} // namespace

ExtractArchivePtr vxCreateUUReader(VXSession*, VX_ARCHIVE_TYPE type)
{
    return vxMake<UUDecodeArchive>(vxEncodingOfArchiveType(type));
}

VXUINT32 UUDecodeArchive::readItem(VXArchiveContext* context, VXStream* archive, VXPtr<BaseArchiveItem>& item)
{
    const VXUINT64 start = archive->tell();
    const VXStreamPtr lines = linesOf(archive);
    const std::optional<BeginLine> begin = findBeginLine(lines);
    if (!begin)
        return VX_E_ARCHIVE_INVALID_FORMAT;
    // The begin line overrules the encoding given at construction, and the member keeps the change
    // for openData. An archive opened as XXencoded then reports the uuencoded type.
    if (begin->isBase64)
        m_encoding = VX_ENCODE_UU_BASE64;

    const VXStat file = vxStatOfArchiveFile(archive);
    item = vxMake<UUArchiveItem>();
    item->setName(vxTrimStoredName(VXString(begin->name)));
    item->setAttributes(vxAttributesOfMode(begin->mode));
    item->setStreamPosition(start, 0, VX_ITEM_POSITION_DATA);
    if (file.has(VX_STAT_MODIFY_DATE))
        item->setDate(file.getModifyDate(), VX_DATE_MODIFY);

    const VXStreamPtr data = dataOf(lines, m_encoding);
    // The begin line cannot be read a second time here, so the chain is kept for openData and the
    // size stays unset.
    if (hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL)) {
        m_unreadData = data;
    } else {
        // Must come before measure, which takes the compressed size as the total for its progress.
        item->setCompressSize(file.getSize());
        item->setSize(measure(context, item, data));
    }
    return VX_S_OK;
}

VXStreamPtr UUDecodeArchive::openData(VXStream* archive)
{
    if (m_unreadData)
        return std::move(m_unreadData);
    const VXStreamPtr lines = linesOf(archive);
    VX_RAISE_IF(!findBeginLine(lines), VX_E_ARCHIVE_INVALID_FORMAT);
    return dataOf(lines, m_encoding);
}

VXUINT64 UUDecodeArchive::measure(VXArchiveContext* context, VXArchiveItem* item, VXStream* data)
{
    const ProgressStreamPtr progress = ProgressStream::create(context, this);
    progress->reset(nullptr, item, VX_PROGRESS_READ, item->getCompressSize(), nullptr);
    VXUINT64 size = 0;
    try {
        data->copyTo(progress, VX_COPY_ALL, &size);
    } catch (const VXException& failure) {
        // The data that are there are the item's; its extraction tells what is missing.
        if (failure.getStatus() != VX_E_COMPRESS_PREMATURE_END)
            throw;
        // The exception cuts the copy short, so the size is taken from how far the decoder has
        // come.
        size = data->tell();
    }
    progress->close();
    return size;
}
