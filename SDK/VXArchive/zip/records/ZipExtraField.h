#pragma once

// Blocks of tagged records: an id, a size and that many bytes, laid end to end. A block is well formed up to the first
// record that does not fit; searches ignore the rest, and whatever rebuilds the block drops it.

#include <Arcavel/VXBuffer.h>

#include <iterator>
#include <optional>

/// The width of the records' size field.
enum ZIP_EXTRA_WIDTH : VXUINT32 {
    ZIP_EXTRA_ITEM = 2,    ///< An entry's extra field, which holds at most 65535 bytes.
    ZIP_EXTRA_ARCHIVE = 4, ///< The archive extra data record.
};

/// One record, viewed inside its block.
struct ZipExtraRecord {
    VXUINT16 id = 0;
    VXBytes data;
    VXBytes whole; ///< With its id and size.
};

/// The record that `block` begins with, unless it is cut short.
std::optional<ZipExtraRecord> vxParseExtraField(VXBytes block, ZIP_EXTRA_WIDTH width = ZIP_EXTRA_ITEM);

/// The well-formed records of a block, as a range. The block must not change meanwhile.
class ZipExtraRecords {
public:
    explicit ZipExtraRecords(VXBytes block, ZIP_EXTRA_WIDTH width = ZIP_EXTRA_ITEM)
        : m_rest(block), m_width(width), m_record(vxParseExtraField(block, width))
    {}

    ZipExtraRecords begin() const { return *this; }
    std::default_sentinel_t end() const { return {}; }

    const ZipExtraRecord& operator*() const { return *m_record; }
    void operator++() { *this = ZipExtraRecords(m_rest.subspan(m_record->whole.size()), m_width); }
    bool operator==(std::default_sentinel_t) const { return !m_record; }

private:
    VXBytes m_rest;
    ZIP_EXTRA_WIDTH m_width;
    std::optional<ZipExtraRecord> m_record;
};

/// The data of the first record with that id.
std::optional<VXBytes> vxGetExtraFieldData(VXUINT16 id, VXBytes block, ZIP_EXTRA_WIDTH width = ZIP_EXTRA_ITEM);

/// A new block of the records that `keep` accepts.
template <class Predicate>
VXBuffer vxCopyExtraField(VXBytes block, Predicate keep, ZIP_EXTRA_WIDTH width = ZIP_EXTRA_ITEM)
{
    VXBuffer copy;
    // One block for the copy, which is seldom much smaller than the original; none when nothing is kept.
    copy.reserve(block.size());
    for (const ZipExtraRecord& record : ZipExtraRecords(block, width)) {
        if (keep(record))
            copy.appendData(record.whole);
    }
    if (copy.size() == 0)
        copy.release();
    return copy;
}

/// Puts a record at the end, in place of all with that id. False, with the block unchanged, when it would not fit.
[[nodiscard]] bool vxAddExtraField(VXBuffer& block, VXUINT16 id, VXBytes data, ZIP_EXTRA_WIDTH width = ZIP_EXTRA_ITEM);
/// The same, but keeps the records with that id.
[[nodiscard]] bool vxAppendExtraField(VXBuffer& block, VXUINT16 id, VXBytes data,
                                      ZIP_EXTRA_WIDTH width = ZIP_EXTRA_ITEM);
/// Removes every record with that id.
void vxDelExtraField(VXBuffer& block, VXUINT16 id, ZIP_EXTRA_WIDTH width = ZIP_EXTRA_ITEM);
