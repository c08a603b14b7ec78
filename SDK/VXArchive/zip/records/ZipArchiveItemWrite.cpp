// ZipArchiveItem: writing headers and data descriptors.

#include "zip/records/CAVMethod.h"
#include "zip/records/ZipArchiveItem.h"
#include "zip/records/ZipExtraField.h"
#include "zip/records/ZipRecordIO.h"

#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXArchiveOptions.h>

#include <algorithm>
#include <charconv>

namespace {

// Lays out and writes an entry's local header, data descriptor and central header. Each header is
// first measured into a HeaderInfo, which holds the encoded texts, the extra data and the ZIP64
// record's length, and is then written from it, so the entry must not change in ways that alter
// those lengths in between. writeLocalHeader also notes in m_localZip64 whether the header had a
// ZIP64 record. writeDataDescriptor picks the width of its sizes by that, and so has to run after
// it.
constexpr VXUINT16 kRecordHeadSize = 2 * sizeof(VXUINT16);
constexpr VXUINT16 kZip64WithOneSize = kRecordHeadSize + sizeof(VXUINT64);
// The head of 4 bytes plus one or two sizes of 8 gives 12 or 20. writeLocalHeader tells the two
// forms apart by this length.
constexpr VXUINT16 kZip64WithBothSizes = kRecordHeadSize + 2 * sizeof(VXUINT64);

bool overflows32(VXUINT64 value, VXUINT32 headerFlags)
{
    // A value equal to ZIP_OVERFLOW32 counts as too large, because in a 32-bit field it is the
    // mark that sends a reader to the ZIP64 record.
    return value >= ZIP_OVERFLOW32 || (headerFlags & ZIP_HEADER_FULL_ZIP64);
}

bool overflows16(VXUINT32 value, VXUINT32 headerFlags)
{
    return value >= ZIP_OVERFLOW16 || (headerFlags & ZIP_HEADER_FULL_ZIP64);
}

VXUINT16 localZip64Size(VXUINT64 largestSize, VXUINT32 headerFlags)
{
    if (!overflows32(largestSize, headerFlags))
        return 0;
    // A masked header leaves the uncompressed size out of the record. With ZIP_HEADER_FULL_ZIP64
    // both stay, and writeLocalHeader puts 0 in its place.
    const bool hidesSize = (headerFlags & ZIP_HEADER_MASKED) && !(headerFlags & ZIP_HEADER_FULL_ZIP64);
    return hidesSize ? kZip64WithOneSize : kZip64WithBothSizes;
}

VXBuffer hexadecimal(VXUINT64 number)
{
    constexpr int kBase = 16;
    char digits[2 * sizeof number];
    // Two digits for each byte are enough for any number, so this cannot fail. There are no
    // leading zeros: 26 gives "1a".
    const char* end = std::to_chars(digits, std::end(digits), number, kBase).ptr;
    return VXBuffer(vxBytes(digits, end - digits));
}

/// Checks the lengths of a header's fields, and returns their sum.
VXUINT32 variablePartSize(const ZipArchiveItem::HeaderInfo& info)
{
    const VXUINT32 extraSize = info.m_zip64Len + info.m_extraData.size();
    VX_RAISE_IF(info.m_nameData.size() > ZIP_MAX_FIELD_SIZE, VX_E_ARCHIVE_INVALID_NAME);
    // The ZIP64 record shares one 16-bit length field with the other extra data, so the sum is
    // what must fit.
    VX_RAISE_IF(extraSize > ZIP_MAX_FIELD_SIZE, VX_E_ZIP_EXTRA_TOO_LARGE);
    return info.m_nameData.size() + extraSize + info.m_commentData.size();
}

void eraseSignatureStatus(VXBuffer& extra)
{
    for (const ZipExtraRecord& record : ZipExtraRecords(extra)) {
        // The record is a read-only view into extra, so its address gives the offset at which the
        // buffer itself is changed. No length changes, which keeps the loop valid. A record too
        // short to have the byte is left alone.
        if (record.id == ZIP_EXTRA_ITEM_SIGNATURE && record.data.size() > CAVMethod::kStatusOffset)
            extra.data()[&record.data[CAVMethod::kStatusOffset] - extra.data()] = 0;
    }
}

} // namespace

/// The UTF-8 flag covers both texts, so it must stay as it was read while either keeps its stored bytes.
VXUINT32 ZipArchiveItem::headerCodePage(const VXString& path, VXUINT32 requested) const
{
    if (hasGeneralFlags(ZIP_FLAG_UTF8))
        return VX_CP_UTF8;
    return isUnchanged(storedName(), path) || isUnchanged(storedComment(), comment()) ? VX_CP_OEM : requested;
}

bool ZipArchiveItem::isUnchanged(const StoredTextPtr& stored, const VXString& text)
{
    return stored && stored->text.view() == text.view();
}

VXBuffer ZipArchiveItem::encodeName(const VXString& path, VXUINT32 codePage) const
{
    // An unchanged name is written with the bytes it was read with, even where encoding its text
    // again would give others.
    return isUnchanged(storedName(), path) ? storedName()->bytes : vxZipEncodeText(path.view(), codePage);
}

VXUINT32 ZipArchiveItem::storedCheckSum() const
{
    // AE-2 entries store 0 for the CRC, as their authentication code does the checking.
    return isWinZipAES() && getEncryptMethod(nullptr, nullptr) == VX_ENCRYPT_METHOD_AE2 ? 0 : m_checkSum;
}

VXUINT32 ZipArchiveItem::getLocalHeaderSize(HeaderInfo& info, VXUINT16 extraMode, VXUINT32 allowance,
                                            VXUINT32 headerFlags, VXUINT32 codePage)
{
    const auto isSelected = [extraMode](const ZipExtraRecord& record) {
        return (extraMode & VX_EXTRA_DATA_LOCAL) && record.id != ZIP_EXTRA_ZIP64 &&
               ((extraMode & VX_EXTRA_DATA_LOCAL_ALL) || isLocalExtraData(record.id));
    };
    layOutLocalHeader(info, vxCopyExtraField(m_extraData, isSelected), allowance, headerFlags, codePage);
    return info.m_size;
}

void ZipArchiveItem::layOutLocalHeader(HeaderInfo& info, VXBuffer extra, VXUINT32 allowance, VXUINT32 headerFlags,
                                       VXUINT32 codePage)
{
    if (m_date.isEmpty() && !m_hasFileDate)
        m_date = VXDate::currentTime();
    const VXString path = getPath();
    codePage = headerCodePage(path, codePage);
    changeGeneralFlags(codePage == VX_CP_UTF8 ? ZIP_FLAG_UTF8 : 0, ZIP_FLAG_UTF8);

    // The writer keeps the entry's number in the central offset until the directory is written.
    info.m_nameData = headerFlags & ZIP_HEADER_MASKED ? hexadecimal(m_centralOffset) : encodeName(path, codePage);
    // A local header has no comment, and one left in a reused info would be counted in its size.
    info.m_commentData.release();
    info.m_extraData = std::move(extra);
    // The allowance covers data that may still grow: a size 100 bytes below the limit with an
    // allowance of 200 already gets the ZIP64 record, which could not be put in once the data
    // follow the header.
    info.m_zip64Len = localZip64Size(std::max(getSize() + allowance, getCompressSize()), headerFlags);
    info.m_headerFlags = headerFlags;
    info.m_size = ZIP_LOCAL_HEADER_SIZE + variablePartSize(info);
}

bool ZipArchiveItem::fitsLocalHeader(const HeaderInfo& info) const
{
    return info.m_zip64Len > 0 || std::max(getSize(), getCompressSize()) < ZIP_OVERFLOW32;
}

VXUINT32 ZipArchiveItem::writeLocalHeader(VXStream* stream, const HeaderInfo& info)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "pStream == __null");
    // The sizes may have grown since the layout; without a ZIP64 record, a size at the limit has
    // no place to go.
    VX_RAISE_IF(!fitsLocalHeader(info), VX_E_ZIP_ERROR);
    // Taken before anything is written, so this is where the header starts.
    setStreamPosition(stream->tell(), stream->getSegment(), VX_ITEM_POSITION_DATA);
    m_localZip64 = info.m_zip64Len > 0;

    const bool masked = info.m_headerFlags & ZIP_HEADER_MASKED;
    VXBuffer header;
    ByteWriter out(header);
    out.u32le(ZIP_LOCAL_SIG).u16le(m_versionToExtract);
    out.u16le(masked ? m_generalFlags | ZIP_FLAG_ENCRYPT_CENTRAL : m_generalFlags).u16le(m_compressMethodID);
    // A masked header shows 0 for date, CRC and uncompressed size, but still gives the compressed
    // size.
    out.u32le(masked ? 0 : getRawDosDateTime()).u32le(masked ? 0 : storedCheckSum());
    out.u32le(m_localZip64 ? ZIP_OVERFLOW32 : getCompressSize());
    out.u32le(masked ? 0 : m_localZip64 ? ZIP_OVERFLOW32 : getSize());
    out.u16le(info.m_nameData.size()).u16le(info.m_zip64Len + info.m_extraData.size()).bytes(info.m_nameData);
    if (m_localZip64) {
        // The length does not count the record's own head: 20 is written as 16, and 12 as 8.
        out.u16le(ZIP_EXTRA_ZIP64).u16le(info.m_zip64Len - kRecordHeadSize);
        if (info.m_zip64Len == kZip64WithBothSizes)
            out.u64le(masked ? 0 : getSize());
        out.u64le(getCompressSize());
    }
    out.bytes(info.m_extraData);
    vxWriteFully(stream, header);
    return header.size();
}

VXUINT32 ZipArchiveItem::writeLocalHeader(VXStream* stream, VXUINT16 extraMode, VXUINT32 headerFlags, VXUINT32 codePage)
{
    HeaderInfo info;
    getLocalHeaderSize(info, extraMode, 0, headerFlags, codePage);
    return placeLocalHeader(stream, info);
}

VXUINT32 ZipArchiveItem::writeLocalHeaderExtra(VXStream* stream, VXBytes extra, VXUINT32 headerFlags, VXUINT32 codePage)
{
    // writeLocalHeader adds a ZIP64 record of its own where one is needed, so one in the caller's
    // data would be a second.
    const auto isKept = [](const ZipExtraRecord& record) { return record.id != ZIP_EXTRA_ZIP64; };
    HeaderInfo info;
    layOutLocalHeader(info, vxCopyExtraField(extra, isKept), 0, headerFlags, codePage);
    return placeLocalHeader(stream, info);
}

VXUINT32 ZipArchiveItem::placeLocalHeader(VXStream* stream, const HeaderInfo& info)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "pStream == __null");
    // Must come before writeLocalHeader, which notes the stream's position and segment: making
    // room can move the stream on to another segment.
    if (info.m_headerFlags & ZIP_HEADER_RESERVE)
        vxZipReserve(stream, info.m_size);
    return writeLocalHeader(stream, info);
}

// The descriptor has 16 bytes with 32-bit sizes and 24 with 64-bit ones.
void ZipArchiveItem::writeDataDescriptor(VXStream* stream) const
{
    VXBuffer descriptor;
    ByteWriter out(descriptor);
    out.u32le(ZIP_DATA_DESCRIPTOR_SIG).u32le(storedCheckSum());
    // Sizes that 32 bits cannot hold are given whole, as the writers do that put no ZIP64 record in the local header.
    if (m_localZip64 || overflows32(std::max(getCompressSize(), getSize()), 0))
        out.u64le(getCompressSize()).u64le(getSize());
    else
        out.u32le(getCompressSize()).u32le(getSize());
    vxWriteFully(stream, descriptor);
}

VXBuffer ZipArchiveItem::centralZip64Record(VXUINT32 headerFlags) const
{
    VXBuffer values;
    // The order is fixed, and a value is present only if its header field holds the overflow mark,
    // which is how a reader knows what it finds. If just the offset overflows, the record has 8
    // bytes of values and 12 in all. If nothing does, it is empty.
    for (const VXUINT64 value : {getSize(), getCompressSize(), m_streamOffset}) {
        if (overflows32(value, headerFlags))
            ByteWriter(values).u64le(value);
    }
    if (const VXUINT32 segment = m_streamSegment; overflows16(segment, headerFlags))
        ByteWriter(values).u32le(segment);

    VXBuffer record;
    if (!values.isEmpty())
        ByteWriter(record).u16le(ZIP_EXTRA_ZIP64).u16le(values.size()).bytes(values);
    return record;
}

VXUINT32 ZipArchiveItem::getCentralHeaderSize(HeaderInfo& info, VXUINT32 headerFlags, VXUINT32 codePage) const
{
    const VXString path = getPath();
    codePage = headerCodePage(path, codePage);
    info.m_nameData = encodeName(path, codePage);
    info.m_commentData = isUnchanged(storedComment(), comment()) ? storedComment()->bytes
                                                                 : vxZipEncodeComment(comment().view(), codePage);
    // A copy, so that erasing the status bytes leaves the entry's own records as they are.
    info.m_extraData = m_extraData;
    eraseSignatureStatus(info.m_extraData);
    // writeCentralHeader builds this record again. Sizes, offset and segment must be final by now,
    // or the length given in the header will not match.
    info.m_zip64Len = centralZip64Record(headerFlags).size();
    info.m_headerFlags = headerFlags;
    return info.m_size = ZIP_CENTRAL_HEADER_SIZE + variablePartSize(info);
}

void ZipArchiveItem::writeCentralHeader(VXBuffer& target, const HeaderInfo& info)
{
    const VXUINT32 flags = info.m_headerFlags;
    // Must stay the same test, with the same flags, as in centralZip64Record: a mark without its
    // value there would make a reader take the wrong one.
    const auto field32 = [flags](VXUINT64 value) { return overflows32(value, flags) ? ZIP_OVERFLOW32 : value; };
    const VXUINT32 segment = m_streamSegment;

    ByteWriter out(target);
    out.u32le(ZIP_CENTRAL_SIG).u16le(m_versionCreatedBy).u16le(m_versionToExtract);
    out.u16le(m_generalFlags).u16le(m_compressMethodID).u32le(getRawDosDateTime()).u32le(storedCheckSum());
    out.u32le(field32(getCompressSize())).u32le(field32(getSize()));
    out.u16le(info.m_nameData.size()).u16le(info.m_zip64Len + info.m_extraData.size()).u16le(info.m_commentData.size());
    out.u16le(overflows16(segment, flags) ? ZIP_OVERFLOW16 : segment);
    // As long as the attributes are still those that were loaded, the stored value is written
    // back, which may differ from what getRawAttributes gives.
    const bool asStored = m_hasStoredAttributes && getRawAttributes() == m_loadedAttributes;
    out.u16le(m_internalAttributes).u32le(asStored ? m_storedAttributes : getRawAttributes());
    out.u32le(field32(m_streamOffset));
    out.bytes(info.m_nameData).bytes(centralZip64Record(flags)).bytes(info.m_extraData).bytes(info.m_commentData);
    noteStoredName(info.m_nameData);

    setFlags(VX_ITEM_FLAG_UNCHANGED, VX_ITEM_FLAG_STATE_MASK);
    resetFlags();
}
