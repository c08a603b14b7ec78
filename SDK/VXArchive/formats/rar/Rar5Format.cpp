// A header is its CRC-32, its size, its type, its flags, the fields of that type, and extra records. Most numbers are
// written seven bits to a byte, lowest first.

#include "core/Crc32.h"
#include "formats/rar/Blake2sp.h"
#include "formats/rar/RarFormat.h"
#include "streams/ByteSpans.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXStat.h>

#include <sys/stat.h>

#include <string>

using namespace std::string_view_literals;

namespace {

constexpr VXUINT32 kCrcSize = 4;
/// The smallest header, which is also long enough for the size of the largest.
constexpr VXUINT32 kPrefixSize = 7;

constexpr unsigned kNumberBits = 7;
constexpr VXBYTE kNumberGoesOn = 0x80;

enum BlockType {
    kMainBlock = 1,
    kFileBlock = 2,
    kEncryptionBlock = 4,
    kEndBlock = 5,
};

// These flags can stand in a header of any type. The first two announce a size field further on,
// so testing one wrongly would shift every field read after it.
constexpr VXUINT64 kHasRecords = 0x01;
constexpr VXUINT64 kHasData = 0x02;
constexpr VXUINT64 kContinuation = 0x08;
constexpr VXUINT64 kContinuesLater = 0x10;

constexpr VXUINT64 kMainSolid = 0x4;
constexpr VXUINT64 kEndHasNextVolume = 0x1;

// The time and CRC flags each decide whether a 32-bit field is present, so parseFile must test
// them at the point where the field would stand.
constexpr VXUINT64 kFileFolder = 0x1;
constexpr VXUINT64 kFileHasTime = 0x2;
constexpr VXUINT64 kFileHasCrc = 0x4;
constexpr VXUINT64 kFileSizeUnknown = 0x8;

// The word that describes the compression.
constexpr VXUINT64 kVersionMask = 0x3F;
// Bits 0 to 5 hold the version, bit 6 the solid flag, bits 7 to 9 the method, and the dictionary
// starts at bit 10.
constexpr VXUINT64 kSolid = 0x40;
constexpr unsigned kMethodShift = 7;
constexpr VXUINT64 kMethodMask = 0x7;
constexpr unsigned kDictionaryShift = 10;

constexpr VXUINT64 kHostUnix = 1;

enum RecordType {
    kEncryptionRecord = 1,
    kHashRecord = 2,
    kTimeRecord = 3,
    kVersionRecord = 4,
    kLinkRecord = 5,
};

constexpr VXUINT64 kHashBlake2sp = 0;
constexpr VXUINT64 kTimeIsUnix = 0x1;
constexpr VXUINT64 kTimeHasModified = 0x2;

// Each byte adds its low seven bits at the next higher place, and a clear top bit ends the number:
// 0xAC 0x02 gives 44 + (2 << 7) = 300. Ten bytes, at shifts 0 to 63, are the limit; if the tenth
// still asks for more, this raises.
VXUINT64 readNumber(ByteReader& fields)
{
    VXUINT64 number = 0;
    for (unsigned shift = 0; shift < 64; shift += kNumberBits) {
        const VXBYTE byte = fields.u8();
        number |= static_cast<VXUINT64>(byte & ~kNumberGoesOn) << shift;
        if (!(byte & kNumberGoesOn))
            return number;
    }
    vxRaise(VX_E_RAR_HEADER, "a number is too long");
}

// The inverse of readNumber: 300 becomes 0xAC 0x02. The cast drops the bits that later rounds
// write, and a zero still takes one byte.
void appendNumbers(VXBuffer& out, std::initializer_list<VXUINT64> numbers)
{
    for (VXUINT64 number : numbers) {
        for (; number >= kNumberGoesOn; number >>= kNumberBits)
            ByteWriter(out).u8(static_cast<VXBYTE>(number | kNumberGoesOn));
        ByteWriter(out).u8(static_cast<VXBYTE>(number));
    }
}

// The running value of vxcrc32 is not inverted at its end, so that step is done here.
VXUINT32 crcOf(VXBytes covered)
{
    return ~vxcrc32(covered.data(), size32(covered), VX_CRC32_INITIAL);
}

/// The null file time stands for none.
std::optional<VXDate> fileTimeOf(VXUINT64 ticks)
{
    return ticks == 0 ? std::nullopt : std::optional(VXDate(_FILETIME::fromTicks(ticks)));
}

// The reader is a copy that covers one record only, so unknown types and unread trailing fields do
// not disturb the next record. The name and attributes must be set before, as two of the cases
// build on them.
void parseRecord(RarEntry& entry, ByteReader record)
{
    switch (readNumber(record)) {
    case kEncryptionRecord:
        entry.isEncrypted = true;
        break;
    case kHashRecord:
        // BLAKE2sp is the only hash of the format. Anything else there checks nothing, and must not pass for a check.
        if (readNumber(record) == kHashBlake2sp && record.remaining() == Blake2sp::kDigestSize)
            entry.hash = VXBuffer(record.rest());
        else
            entry.hasDamagedRecord = true;
        break;
    case kTimeRecord:
        // This replaces a time taken from the plain fields, since records are parsed after them.
        // Null ticks therefore clear the date.
        if (const VXUINT64 flags = readNumber(record); flags & kTimeHasModified)
            entry.modifyDate = flags & kTimeIsUnix ? VXDate(record.u32le()) : fileTimeOf(record.u64le());
        break;
    case kVersionRecord:
        // An earlier version of a file that is also stored under its plain name, which it must not take.
        readNumber(record);
        // The first number of the record has been read and dropped; the second is the version, so
        // version 3 of "a.txt" becomes "a.txt;3".
        entry.name += VXString(";" + std::to_string(readNumber(record)));
        break;
    case kLinkRecord:
        // An entry whose mode says symbolic link is accepted without data. Any other kind of link
        // gets an obstacle, which stops its extraction but not the listing.
        entry.isDatalessLink = S_ISLNK(vxModeOfAttributes(entry.attributes));
        if (!entry.isDatalessLink)
            entry.obstacle = "entries that refer to another file are not supported";
        break;
    default:
        break;
    }
}

// The fields have no tags, so the reads must stay in this order.
void parseFile(RarEntry& entry, ByteReader fields, ByteReader records)
{
    const VXUINT64 flags = readNumber(fields);
    entry.isFolder = flags & kFileFolder;
    entry.size = readNumber(fields);
    // What these bits mean depends on the host, which is read only after the compression word, so
    // they are held back until then.
    const auto attributes = static_cast<VXUINT32>(readNumber(fields));
    if (flags & kFileHasTime)
        entry.modifyDate = VXDate(fields.u32le());
    if (flags & kFileHasCrc)
        entry.crc = fields.u32le();

    // For example 2496 (0x9C0) has the solid bit 0x40 set, method 2496 >> 7 & 7 = 3 and dictionary
    // 2496 >> 10 = 2.
    const VXUINT64 compression = readNumber(fields);
    entry.isSolid = compression & kSolid;
    entry.method = compression >> kMethodShift & kMethodMask;
    entry.dictionary = compression >> kDictionaryShift;
    entry.attributes =
        readNumber(fields) == kHostUnix ? vxAttributesOfMode(attributes) : attributes & VX_ATTR_WINDOWS_MASK;
    const VXBytes name = fields.bytes(readNumber(fields));
    entry.name = VXString(std::string(name.begin(), name.end()), VX_CP_UTF8);

    // An obstacle is noted instead of raised, so that the other entries stay usable;
    // RarContent::checkReadable raises it when this one is wanted. Stored entries need no
    // decompression, so their version does not matter.
    if (flags & kFileSizeUnknown) {
        entry.size = 0;
        entry.obstacle = "entries of unknown size are not supported";
    } else if (entry.method != RarEntry::kStored && (compression & kVersionMask) != 0) {
        entry.obstacle = "the compression of RAR 7 and later is not supported";
    }
    while (!records.atEnd())
        parseRecord(entry, records.sub(readNumber(records)));
}

/// The header from its type on.
RarBlock parseBlock(ByteReader header)
{
    RarBlock block;
    const VXUINT64 type = readNumber(header);
    const VXUINT64 flags = readNumber(header);
    const VXUINT64 recordsSize = flags & kHasRecords ? readNumber(header) : 0;
    // Read before the type is looked at, so that the data of unknown blocks can be passed over
    // too.
    block.dataSize = flags & kHasData ? readNumber(header) : 0;
    // Without this check the subtraction below would wrap around.
    VX_RAISE_IF(recordsSize > header.remaining(), VX_E_RAR_HEADER);
    // The records lie at the end. With 50 bytes left and 12 of records, `fields` takes 38, and
    // `header` itself is left with just the records.
    ByteReader fields = header.sub(header.remaining() - recordsSize);

    if (type == kMainBlock) {
        block.kind = RarBlock::Kind::volumeStart;
    } else if (type == kFileBlock) {
        block.kind = RarBlock::Kind::entry;
        block.entry.isContinuation = flags & kContinuation;
        block.entry.continuesLater = flags & kContinuesLater;
        parseFile(block.entry, fields, header);
    } else if (type == kEncryptionBlock) {
        block.kind = RarBlock::Kind::encryption;
    } else if (type == kEndBlock) {
        block.kind = RarBlock::Kind::volumeEnd;
        // Some writers leave out the flags of the end, which then has none.
        block.hasNextVolume = !fields.atEnd() && readNumber(fields) & kEndHasNextVolume;
    }
    return block;
}

// Reads seven bytes, learns the full length from them, then fetches the rest. A size number of one
// byte with the value 20 makes 4 + 1 + 20 = 25 bytes, so 18 more are read.
RarBlock readBlock(VXStream* volume)
{
    std::vector<VXBYTE> header(kPrefixSize);
    vxReadExactly(volume, header.data(), kPrefixSize, VX_E_RAR_HEADER);
    ByteReader prefix(header, VX_E_RAR_HEADER);
    const VXUINT32 crc = prefix.u32le();
    const VXUINT64 size = readNumber(prefix);
    // Taken now because the resize below may move the buffer that `prefix` reads.
    const std::size_t start = prefix.position();
    // A shorter total would make the resize cut the prefix and the remaining length wrap around.
    VX_RAISE_IF(start + size < kPrefixSize, VX_E_RAR_HEADER);

    header.resize(start + size);
    vxReadExactly(volume, header.data() + kPrefixSize, size32(header) - kPrefixSize, VX_E_RAR_HEADER);
    // The checksum covers the size number as well. A mismatch is not raised yet, because a file
    // header may still yield a name worth listing.
    const bool sound = crc == crcOf(VXBytes(header).subspan(kCrcSize));
    RarBlock block = parseBlock(ByteReader(VXBytes(header).subspan(start), VX_E_RAR_HEADER));
    if (!sound) {
        VX_RAISE_IF(block.kind != RarBlock::Kind::entry || block.entry.name.isEmpty(), VX_E_RAR_HEADER);
        block.entry.hasDamagedHeader = true;
    }
    return block;
}

// The size counts the fields alone, while the CRC covers size and fields. The end block has fields
// 5, 0, 0, so its size is 3 and the header takes 4 + 1 + 3 = 8 bytes.
VXBuffer writeBlock(std::initializer_list<VXUINT64> numbers, VXBytes rest = {})
{
    VXBuffer fields;
    appendNumbers(fields, numbers);
    ByteWriter(fields).bytes(rest);
    VXBuffer covered;
    appendNumbers(covered, {fields.size()});
    ByteWriter(covered).bytes(fields);
    VXBuffer header;
    ByteWriter(header).u32le(crcOf(covered)).bytes(covered);
    return header;
}

VXBuffer writeStart(bool solid)
{
    return writeBlock({kMainBlock, 0, solid ? kMainSolid : 0});
}

// The numbers follow the order in which parseBlock and parseFile read them. No checksum is
// declared, since RarContent::extract checks the data itself, and no continuation flags are set,
// so parts from several volumes appear as one piece.
VXBuffer writeEntry(const RarEntry& entry, bool solid)
{
    constexpr VXBYTE kName[] = {'-'};
    constexpr VXUINT64 kNoFileFlags = 0;
    const VXUINT64 compression =
        entry.dictionary << kDictionaryShift | entry.method << kMethodShift | (solid ? kSolid : 0);
    return writeBlock({kFileBlock, kHasData, entry.packedSize(), kNoFileFlags, entry.size, S_IFREG, compression,
                       kHostUnix, sizeof kName},
                      kName);
}

VXBuffer writeEnd()
{
    return writeBlock({kEndBlock, 0, 0});
}

} // namespace

// The `sv` suffix takes the length from the literal, so the closing zero counts as the eighth
// byte.
const RarFormat g_rar5 = {"Rar!\x1A\x07\x01\0"sv, false, readBlock, writeStart, writeEntry, writeEnd};
