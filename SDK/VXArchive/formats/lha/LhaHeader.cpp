#include "formats/lha/LhaHeader.h"

#include "core/Crc16Hash.h"
#include "formats/readonly/ReadOnlyItem.h"

#include <Arcavel/ByteReader.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace {

/// The fields that all levels share; the level is the last.
constexpr std::size_t kCommonSize = 21;
constexpr std::size_t kSizeFieldSize = 2;
constexpr std::size_t kMethodSize = 5;
constexpr std::size_t kUnixAreaSize = 12;
constexpr std::size_t kMaxNameSize = 0x10000;
constexpr VXBYTE kSystemUnix = 'U';
constexpr VXBYTE kSystemAmiga = 'A';
constexpr VXBYTE kSystemOs9 = '9';
constexpr VXBYTE kSystemOs9For68k = 'K';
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
    const std::string_view variants = method.starts_with("-lh") ? "012345678d" : method.starts_with("-lz") ? "s45" : "";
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

/// Writers differ in whether a folder ends in a separator, and in which order they give folder and name.
std::string joinedPath(std::string_view folder, std::string_view name)
{
    if (folder.empty() || name.empty())
        return std::string(folder.empty() ? name : folder);
    while (folder.ends_with('/'))
        folder.remove_suffix(1);
    name.remove_prefix(std::min(name.find_first_not_of('/'), name.size()));
    return std::string(folder) + '/' + std::string(name);
}

/// OS-9 keeps read, write and execute bits for the owner and for everyone else, and a bit of its own for folders.
VXUINT16 modeOfOs9Attributes(VXUINT16 attributes)
{
    constexpr struct {
        VXUINT16 attribute;
        VXUINT16 mode;
    } kBits[] = {
        {0x01, S_IRUSR},           {0x02, S_IWUSR},           {0x04, S_IXUSR},
        {0x08, S_IRGRP | S_IROTH}, {0x10, S_IWGRP | S_IWOTH}, {0x20, S_IXGRP | S_IXOTH},
    };
    constexpr VXUINT16 kFolder = 0x80;
    VXUINT16 mode = attributes & kFolder ? S_IFDIR : S_IFREG;
    for (const auto& [attribute, bits] : kBits)
        mode |= attributes & attribute ? bits : 0;
    return mode;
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
        header.name = joinedPath(header.name, textOf(data.rest()));
    } else if (type == kFolderName) {
        std::string folder = textOf(data.rest());
        std::ranges::replace(folder, kFolderSeparator, '/');
        header.name = joinedPath(folder, header.name);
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

/// Whether the extended header holds the CRC-16 of the whole header; some writers put a further byte after it.
bool isHeaderCrc(ByteReader extension)
{
    constexpr VXUINT16 kHeaderCrcSize = 1 + 2 * sizeof(VXUINT16);
    return extension.remaining() >= kHeaderCrcSize && extension.u8() == kHeaderCrc;
}

/// The CRC-16 at `crcOffset`, if not 0, is that of all of `bytes`, taken with the CRC as zeros.
bool hasRightCrc(std::vector<VXBYTE>& bytes, std::size_t crcOffset)
{
    if (crcOffset == 0)
        return true;
    // Stored with its low byte first; the hash gives the high byte first.
    const std::array<VXBYTE, sizeof(VXUINT16)> stored = {bytes[crcOffset + 1], bytes[crcOffset]};
    std::fill_n(&bytes[crcOffset], stored.size(), 0);
    Crc16Hash crc;
    crc.calculate(bytes.data(), static_cast<VXUINT32>(bytes.size()));
    VXBuffer computed;
    crc.getHashValue(computed);
    return std::ranges::equal(computed, stored);
}

void parseNameAndCrc(LhaHeader& header, ByteReader& fields)
{
    header.name = textOf(fields.bytes(fields.u8()));
    header.crc = fields.u16le();
}

/// The extended area begins with the id of the system that made the entry.
void parseLevel0(LhaHeader& header, ByteReader fields)
{
    parseNameAndCrc(header, fields);
    header.system = fields.atEnd() ? 0 : ByteReader(fields).u8();
    applyUnixArea(header, fields);
}

/// The extended headers follow in the stream, where they are read onto the end of `bytes`, and are counted in the
/// compressed size. One of them may hold the CRC-16 of the whole header, as at level 2.
bool parseLevel1(LhaHeader& header, std::vector<VXBYTE>& bytes, VXStream* archive)
{
    ByteReader fields(VXBytes(bytes).subspan(kCommonSize), VX_E_LZH_HEADER);
    parseNameAndCrc(header, fields);
    header.system = fields.u8();
    VX_RAISE_IF(fields.remaining() < kSizeFieldSize, VX_E_LZH_HEADER);
    const ByteReader area = fields.sub(fields.remaining() - kSizeFieldSize);
    if (header.system == kSystemUnix)
        applyUnixArea(header, area);

    std::size_t crcOffset = 0;
    const std::size_t extensionsStart = bytes.size();
    for (VXUINT16 size = fields.u16le(); size != 0;) {
        const std::size_t start = bytes.size();
        if (!readUpTo(archive, bytes, start + size))
            return false;
        const ByteReader extension(VXBytes(bytes).subspan(start), VX_E_LZH_HEADER);
        if (isHeaderCrc(extension))
            crcOffset = start + 1;
        size = applyExtension(header, extension);
    }
    const std::size_t extensionsSize = bytes.size() - extensionsStart;
    VX_RAISE_IF(extensionsSize > header.compressSize, VX_E_LZH_HEADER);
    header.compressSize -= extensionsSize;
    header.isDamaged = header.isDamaged || !hasRightCrc(bytes, crcOffset);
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

/// Padding may follow the extended headers.
void parseLevel2(LhaHeader& header, std::vector<VXBYTE>& bytes)
{
    ByteReader fields(VXBytes(bytes).subspan(kCommonSize), VX_E_LZH_HEADER);
    header.crc = fields.u16le();
    header.system = fields.u8();
    std::size_t crcOffset = 0;
    for (VXUINT16 size = fields.u16le(); size != 0;) {
        const std::size_t start = kCommonSize + fields.position();
        const ByteReader extension = fields.sub(size);
        if (isHeaderCrc(extension))
            crcOffset = start + 1;
        size = applyExtension(header, extension);
    }
    header.isDamaged = !hasRightCrc(bytes, crcOffset);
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
        if (level == 0)
            parseLevel0(*this, ByteReader(VXBytes(bytes).subspan(kCommonSize), VX_E_LZH_HEADER));
        else if (!parseLevel1(*this, bytes, archive))
            return Outcome::cut;
    }

    VX_RAISE_IF(std::max(size, compressSize) > INT64_MAX - archive->tell(), VX_E_LZH_HEADER);
    // Other systems separate folders with a backslash, which is a character of a name on UNIX. Below level 2 it
    // separates them whatever the system: UNIX writers put the names of MS-DOS there, and their readers take them so.
    if (system != kSystemUnix || level < 2)
        std::ranges::replace(name, '\\', '/');
    // There the permission header holds the system's own attributes.
    if ((system == kSystemOs9 || system == kSystemOs9For68k) && mode != 0)
        mode = modeOfOs9Attributes(mode);
    // Where MS-DOS keeps its attributes, the Amiga keeps protection bits, which would read as a hidden file.
    if (system == kSystemAmiga)
        dosAttributes = 0;
    splitLink(*this);
    return Outcome::entry;
}
