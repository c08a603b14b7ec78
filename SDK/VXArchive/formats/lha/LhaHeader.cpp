#include "formats/lha/LhaHeader.h"

#include "core/Crc16Hash.h"
#include "formats/readonly/ReadOnlyItem.h"

#include <Arcavel/ByteReader.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

/// The fields that all levels share; the level is the last.
constexpr std::size_t kCommonSize = 21;
constexpr std::size_t kSizeFieldSize = 2;
constexpr std::size_t kMethodSize = 5;
constexpr std::size_t kUnixAreaSize = 12;
constexpr std::size_t kMaxNameSize = 0x10000;
constexpr VXBYTE kSystemUnix = 'U';
constexpr char kFolderSeparator = '\xFF';

enum Extension : VXBYTE {
    kHeaderCrc = 0x00,
    kFileName = 0x01,
    kFolderName = 0x02,
    kDosAttributes = 0x40,
    kWindowsTimes = 0x41,
    kLargeSizes = 0x42,
    kUnixMode = 0x50,
    kUnixOwner = 0x51,
    kUnixTime = 0x54,
};

std::string textOf(VXBytes bytes)
{
    return {bytes.begin(), bytes.end()};
}

bool isKnownMethod(std::string_view method)
{
    const std::string_view variants = method.starts_with("-lh") ? "012345678d" : method.starts_with("-lz") ? "s4" : "";
    return variants.find(method[3]) != variants.npos && method.ends_with('-');
}

/// Reads on until `bytes` holds `size` of them; false when the stream ends before.
bool readUpTo(VXStream* archive, std::vector<VXBYTE>& bytes, std::size_t size)
{
    const std::size_t known = bytes.size();
    VX_RAISE_IF(size < known, VX_E_LZH_HEADER);
    bytes.resize(size);
    const auto missing = static_cast<VXUINT32>(size - known);
    return vxReadFully(archive, bytes.data() + known, missing) == missing;
}

void applyUnixArea(LhaHeader& header, ByteReader area)
{
    constexpr std::size_t kIdAndVersionSize = 2;
    if (area.remaining() != kUnixAreaSize)
        return;
    area.skip(kIdAndVersionSize);
    header.modifyDate = area.u32le();
    header.mode = area.u16le();
    header.userId = area.u16le();
    header.groupId = area.u16le();
}

/// Applies one extended header and returns the size of the next. One of another length than its type has is ignored.
VXUINT16 applyExtension(LhaHeader& header, ByteReader extension)
{
    const VXBYTE type = extension.u8();
    VX_RAISE_IF(extension.remaining() < kSizeFieldSize, VX_E_LZH_HEADER);
    ByteReader data = extension.sub(extension.remaining() - kSizeFieldSize);
    const auto is = [&](Extension wanted, std::size_t size) { return type == wanted && data.remaining() == size; };

    if (type == kFileName) {
        header.name += (header.name.empty() ? "" : "/") + textOf(data.rest());
    } else if (type == kFolderName) {
        std::string folder = textOf(data.rest());
        std::ranges::replace(folder, kFolderSeparator, '/');
        header.name.insert(0, folder);
    } else if (is(kDosAttributes, sizeof(VXUINT16))) {
        header.dosAttributes = data.u16le();
    } else if (is(kWindowsTimes, 3 * sizeof(VXUINT64))) {
        for (VXDate* date : {&header.createDate, &header.modifyDate, &header.accessDate})
            *date = _FILETIME::fromTicks(data.u64le());
    } else if (is(kLargeSizes, 2 * sizeof(VXUINT64))) {
        header.compressSize = data.u64le();
        header.size = data.u64le();
    } else if (is(kUnixMode, sizeof(VXUINT16))) {
        header.mode = data.u16le();
    } else if (is(kUnixOwner, 2 * sizeof(VXUINT16))) {
        header.groupId = data.u16le();
        header.userId = data.u16le();
    } else if (is(kUnixTime, sizeof(VXUINT32))) {
        header.modifyDate = data.u32le();
    }
    VX_RAISE_IF(header.name.size() > kMaxNameSize, VX_E_LZH_HEADER);
    return extension.u16le();
}

void parseNameAndCrc(LhaHeader& header, ByteReader& fields)
{
    header.name = textOf(fields.bytes(fields.u8()));
    header.crc = fields.u16le();
}

void parseLevel0(LhaHeader& header, ByteReader fields)
{
    parseNameAndCrc(header, fields);
    header.madeOnUnix = !fields.atEnd();
    applyUnixArea(header, fields);
}

/// The extended headers follow in the stream, and are counted in the compressed size.
bool parseLevel1(LhaHeader& header, ByteReader fields, VXStream* archive)
{
    parseNameAndCrc(header, fields);
    header.madeOnUnix = fields.u8() == kSystemUnix;
    VX_RAISE_IF(fields.remaining() < kSizeFieldSize, VX_E_LZH_HEADER);
    const ByteReader area = fields.sub(fields.remaining() - kSizeFieldSize);
    if (header.madeOnUnix)
        applyUnixArea(header, area);

    VXUINT64 extensionsSize = 0;
    for (VXUINT16 size = fields.u16le(); size != 0;) {
        std::vector<VXBYTE> extension;
        if (!readUpTo(archive, extension, size))
            return false;
        extensionsSize += size;
        size = applyExtension(header, ByteReader(extension, VX_E_LZH_HEADER));
    }
    VX_RAISE_IF(extensionsSize > header.compressSize, VX_E_LZH_HEADER);
    header.compressSize -= extensionsSize;
    return true;
}

/// Below level 2 the second byte is the sum of the bytes that the first counts.
bool hasRightSum(VXBytes header)
{
    VXBYTE sum = 0;
    for (const VXBYTE byte : header.subspan(kSizeFieldSize))
        sum = static_cast<VXBYTE>(sum + byte);
    return sum == header[1];
}

/// Padding may follow the extended headers. One of them may hold the CRC-16 of the whole header, taken with that
/// CRC as zeros; some writers put a further byte after it.
void parseLevel2(LhaHeader& header, VXMutableBytes bytes)
{
    constexpr VXUINT16 kHeaderCrcSize = 1 + 2 * sizeof(VXUINT16);
    ByteReader fields(bytes.subspan(kCommonSize), VX_E_LZH_HEADER);
    header.crc = fields.u16le();
    header.madeOnUnix = fields.u8() == kSystemUnix;
    std::size_t crcOffset = 0;
    for (VXUINT16 size = fields.u16le(); size != 0;) {
        const std::size_t start = kCommonSize + fields.position();
        const ByteReader extension = fields.sub(size);
        if (size >= kHeaderCrcSize && bytes[start] == kHeaderCrc)
            crcOffset = start + 1;
        size = applyExtension(header, extension);
    }
    if (crcOffset == 0)
        return;

    // Stored with its low byte first; the hash gives the high byte first.
    const std::array<VXBYTE, sizeof(VXUINT16)> stored = {bytes[crcOffset + 1], bytes[crcOffset]};
    std::fill_n(&bytes[crcOffset], stored.size(), 0);
    Crc16Hash crc;
    crc.calculate(bytes.data(), static_cast<VXUINT32>(bytes.size()));
    VXBuffer computed;
    crc.getHashValue(computed);
    header.isDamaged = !std::ranges::equal(computed, stored);
}

void splitLink(LhaHeader& header)
{
    constexpr char kLinkSeparator = '|';
    const std::size_t separator = header.name.find(kLinkSeparator);
    if (header.method != "-lhd-" || separator == std::string::npos || separator + 1 == header.name.size())
        return;
    header.linkTarget = header.name.substr(separator + 1);
    header.name.resize(separator);
}

} // namespace

LhaHeader::Outcome LhaHeader::read(VXStream* archive)
{
    std::vector<VXBYTE> bytes;
    if (!readUpTo(archive, bytes, 1) || bytes.front() == 0)
        return Outcome::end;
    if (!readUpTo(archive, bytes, kCommonSize))
        return Outcome::cut;

    ByteReader common(bytes);
    const VXUINT16 sizeField = common.u16le();
    method = textOf(common.bytes(kMethodSize));
    compressSize = common.u32le();
    size = common.u32le();
    const VXUINT32 stamp = common.u32le();
    const VXBYTE attributes = common.u8();
    const VXBYTE level = common.u8();
    VX_RAISE_IF(!isKnownMethod(method) || level > 2, VX_E_LZH_HEADER);
    modifyDate = level == 2 ? VXDate(stamp) : vxDateOfDosStamp(stamp);
    dosAttributes = level == 0 ? attributes : 0;

    // Below level 2 the size is the first byte alone, and does not count the first two.
    if (!readUpTo(archive, bytes, level == 2 ? sizeField : kSizeFieldSize + bytes.front()))
        return Outcome::cut;
    if (level == 2) {
        parseLevel2(*this, bytes);
    } else {
        isDamaged = !hasRightSum(bytes);
        const ByteReader fields(VXBytes(bytes).subspan(kCommonSize), VX_E_LZH_HEADER);
        if (level == 0)
            parseLevel0(*this, fields);
        else if (!parseLevel1(*this, fields, archive))
            return Outcome::cut;
    }

    VX_RAISE_IF(std::max(size, compressSize) > INT64_MAX - archive->tell(), VX_E_LZH_HEADER);
    splitLink(*this);
    return Outcome::entry;
}
