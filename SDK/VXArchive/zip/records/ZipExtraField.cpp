/*
 * Reads and edits blocks of tagged records. Every lookup and edit walks the block through
 * ZipExtraRecords, which calls vxParseExtraField() for each record and stops at the first that
 * does not fit. Edits build a new block and then replace the old one, because the records are
 * views into the old bytes.
 */
#include "zip/records/ZipExtraField.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

namespace {

// The id and the size field: 4 bytes in an entry's extra field, 6 in the archive record.
std::size_t headSize(ZIP_EXTRA_WIDTH width)
{
    return sizeof(VXUINT16) + width;
}

VXBuffer copyWithout(VXBytes block, std::optional<VXUINT16> id, ZIP_EXTRA_WIDTH width)
{
    return vxCopyExtraField(
        block, [id](const ZipExtraRecord& record) { return record.id != id; }, width);
}

// Copies the records to keep, then adds the new one behind them. With no id to drop, the
// comparison is true for every record, so all are kept.
bool rebuild(VXBuffer& block, std::optional<VXUINT16> dropped, VXUINT16 id, VXBytes data, ZIP_EXTRA_WIDTH width)
{
    VXBuffer rebuilt;
    rebuilt.reserve(block.size() + headSize(width) + data.size());
    for (const ZipExtraRecord& record : ZipExtraRecords(block, width)) {
        if (record.id != dropped)
            rebuilt.appendData(record.whole);
    }
    const VXUINT64 limit = width == ZIP_EXTRA_ITEM ? VXUINT16_MAX : VXUINT32_MAX;
    // Tested before the block is touched, so a failure leaves it as it was. For an entry, 65531
    // bytes of data just fit an otherwise empty block, which also keeps the 16-bit size from
    // overflowing.
    if (rebuilt.size() + headSize(width) + data.size() > limit)
        return false;

    ByteWriter writer(rebuilt);
    writer.u16le(id);
    if (width == ZIP_EXTRA_ITEM)
        writer.u16le(data.size());
    else
        writer.u32le(data.size());
    writer.bytes(data);
    // Replaced only now, as the data may themselves be a view into the old block.
    block = std::move(rebuilt);
    return true;
}

} // namespace

std::optional<ZipExtraRecord> vxParseExtraField(VXBytes block, ZIP_EXTRA_WIDTH width)
{
    if (block.size() < headSize(width))
        return std::nullopt;
    ByteReader reader(block);
    const VXUINT16 id = reader.u16le();
    const VXUINT32 size = width == ZIP_EXTRA_ITEM ? reader.u16le() : reader.u32le();
    if (size > reader.remaining())
        return std::nullopt;
    return ZipExtraRecord{id, reader.bytes(size), block.first(headSize(width) + size)};
}

std::optional<VXBytes> vxGetExtraFieldData(VXUINT16 id, VXBytes block, ZIP_EXTRA_WIDTH width)
{
    for (const ZipExtraRecord& record : ZipExtraRecords(block, width)) {
        if (record.id == id)
            return record.data;
    }
    return std::nullopt;
}

bool vxAddExtraField(VXBuffer& block, VXUINT16 id, VXBytes data, ZIP_EXTRA_WIDTH width)
{
    return rebuild(block, id, id, data, width);
}

bool vxAppendExtraField(VXBuffer& block, VXUINT16 id, VXBytes data, ZIP_EXTRA_WIDTH width)
{
    return rebuild(block, std::nullopt, id, data, width);
}

void vxDelExtraField(VXBuffer& block, VXUINT16 id, ZIP_EXTRA_WIDTH width)
{
    block = copyWithout(block, id, width);
}
