// A header is the low half of its CRC-32, its type, its flags, its size, and the fields of that type.

#include "core/Crc32.h"
#include "formats/rar/RarFormat.h"
#include "formats/readonly/ReadOnlyItem.h"
#include "formats/readonly/Utf16.h"
#include "streams/ByteSpans.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

#include <sys/stat.h>

using namespace std::string_view_literals;

namespace {

constexpr VXUINT32 kCrcSize = 2;
// CRC, type, flags and size take 2 + 1 + 2 + 2 bytes. The size field counts them too.
constexpr VXUINT32 kPrefixSize = 7;
constexpr VXUINT32 kMainFieldsSize = 6;

enum BlockType : VXBYTE {
    kMainBlock = 0x73,
    kFileBlock = 0x74,
    kAuthenticityBlock = 0x76,
    kOldServiceBlock = 0x77,
    kSignatureBlock = 0x79,
    kServiceBlock = 0x7A,
    kEndBlock = 0x7B,
};

// Says for any type of block that data follow the header; their 32-bit size is then the first
// field after the prefix.
constexpr VXUINT16 kHasData = 0x8000;

constexpr VXUINT16 kMainHasComment = 0x0002;
constexpr VXUINT16 kMainNewVolumeNames = 0x0010;
constexpr VXUINT16 kMainEncryptedHeaders = 0x0080;

constexpr VXUINT16 kFileContinuation = 0x0001;
constexpr VXUINT16 kFileContinuesLater = 0x0002;
constexpr VXUINT16 kFileEncrypted = 0x0004;
constexpr VXUINT16 kFileHasComment = 0x0008;
constexpr VXUINT16 kFileSolid = 0x0010;
constexpr VXUINT16 kFileLargestDictionary = 0x00C0;
constexpr VXUINT16 kFileFolder = 0x00E0; ///< All three bits, which otherwise give the dictionary's size.
constexpr VXUINT16 kFileLarge = 0x0100;
constexpr VXUINT16 kFileUnicodeName = 0x0200;
constexpr VXUINT16 kFileHasSalt = 0x0400;
constexpr VXUINT16 kFileExtendedTime = 0x1000;
constexpr VXUINT32 kSaltSize = 8;

constexpr VXUINT16 kEndHasNextVolume = 0x0001;

constexpr VXBYTE kHostWindows = 2; ///< MS-DOS and OS/2 come before it.
constexpr VXBYTE kHostUnix = 3;
constexpr VXBYTE kHostMac = 4;
constexpr VXBYTE kMethodStored = '0';
constexpr VXBYTE kSupportedVersion = 29;

// Inverts the CRC-32 and keeps its low half, so 0x12345678 becomes 0x5678. Reading and writing
// share this, which keeps them in agreement.
VXUINT16 crcOf(VXBytes covered)
{
    return static_cast<VXUINT16>(~vxcrc32(covered.data(), size32(covered), VX_CRC32_INITIAL));
}

/// Appends characters that follow from the 8-bit name, as they stand or all moved by one amount onto `page`.
void appendRun(std::wstring& units, ByteReader& coded, VXBytes plain, unsigned page)
{
    constexpr unsigned kMoved = 0x80;
    constexpr unsigned kShortestRun = 2;
    // The low seven bits are the length less two: 0x03 copies five characters as they stand, while
    // 0x83 moves five by the shift byte that follows and puts them on `page`.
    const unsigned run = coded.u8();
    const unsigned shift = run & kMoved ? coded.u8() : 0;
    // The characters come from the same position in the 8-bit name that the output has reached, so
    // a run that claims too many ends with that name.
    for (unsigned left = (run & ~kMoved) + kShortestRun; left > 0 && units.size() < plain.size(); --left)
        units += static_cast<wchar_t>((run & kMoved ? page : 0) | static_cast<VXBYTE>(plain[units.size()] + shift));
}

/// The Unicode name, which is coded against the 8-bit one: after a common high byte come steps of four kinds, each
/// group of four led by a byte of their kinds.
VXString decodeName(VXBytes plain, ByteReader coded)
{
    // The values are the two-bit codes themselves, so the order is fixed. `kRun` has both bits set
    // and serves as the mask below.
    enum Step {
        kLowByte,
        kOnCommonPage,
        kWholeUnit,
        kRun
    };
    constexpr unsigned kStepBits = 2;

    const unsigned page = coded.u8() << 8;
    std::wstring units;
    while (!coded.atEnd()) {
        const unsigned steps = coded.u8();
        // The codes are taken from the top: 0x1B is 00 01 10 11, hence a low byte, a byte on the
        // common page, a whole unit and a run. The coded data may end within a group.
        for (int shift = 8 - kStepBits; shift >= 0 && !coded.atEnd(); shift -= kStepBits) {
            const unsigned step = steps >> shift & kRun;
            if (step == kRun)
                appendRun(units, coded, plain, page);
            else if (step == kWholeUnit)
                units += static_cast<wchar_t>(coded.u16le());
            else
                units += static_cast<wchar_t>((step == kOnCommonPage ? page : 0) | coded.u8());
        }
    }
    return vxFromUtf16(units.c_str());
}

VXString parseName(VXBytes field, VXUINT16 flags)
{
    // The field holds the 8-bit name, a zero and the coded name. Without a zero the 8-bit name
    // takes all of it, and the `min` below keeps the coded part empty rather than out of range.
    const std::string plain(field.begin(), std::ranges::find(field, 0));
    const VXBytes coded = field.subspan(std::min(plain.size() + 1, field.size()));
    VXString name;
    if ((flags & kFileUnicodeName) && !coded.empty())
        name = decodeName(field.first(plain.size()), ByteReader(coded, VX_E_RAR_HEADER));
    // With the Unicode flag but no coded part, the name itself is UTF-8. This is also the way out
    // when decoding yields nothing.
    if (name.isEmpty())
        name = VXString(plain, flags & kFileUnicodeName ? VX_CP_UTF8 : VX_CP_ANSI);
    return name.findAndReplace(L'\\', L'/');
}

/// The extended time record: four bits for each of the modification, creation, access and archiving times, from the
/// top, then for each time that is there its MS-DOS stamp (but for the modification time, which is in the header) and
/// the upper bytes of a fraction in units of 100 ns. Only the modification time is kept, to the second as all dates.
VXDate modifyDateOf(VXUINT32 dosStamp, ByteReader& fields)
{
    constexpr unsigned kTimes = 4;
    constexpr unsigned kTimeBits = 4;
    constexpr unsigned kPresent = 0x8;
    constexpr unsigned kOddSecond = 0x4;
    constexpr unsigned kFractionSizeMask = 0x3;
    constexpr unsigned kFractionBytes = 3;
    constexpr VXUINT32 kTicksPerSecond = 10'000'000;

    VXDate modified = vxDateOfDosStamp(dosStamp);
    const VXUINT16 flags = fields.u16le();
    for (unsigned time = 0; time < kTimes; ++time) {
        // The modification time has the top four bits: flags of 0x9000 shift down to 9, which
        // means present with one fraction byte. Higher bits stay in for later times, but the masks
        // ignore them.
        const unsigned bits = flags >> (kTimes - 1 - time) * kTimeBits;
        if (!(bits & kPresent))
            continue;
        // The other times are read past, not ignored, because `readBlock` relies on the final
        // position.
        if (time != 0)
            fields.skip(sizeof(VXUINT32));
        const unsigned fractionSize = bits & kFractionSizeMask;
        VXUINT32 ticks = 0;
        // The bytes there are the upper ones of three: a single byte lands in bits 16 to 23, and
        // two fill bits 8 to 23.
        for (unsigned byte = kFractionBytes - fractionSize; byte < kFractionBytes; ++byte)
            ticks |= VXUINT32{fields.u8()} << byte * 8;
        // MS-DOS stamps count in steps of two seconds, so a flag supplies the odd one. The
        // fraction adds a second only from 10,000,000 ticks on; a date that is empty stays so.
        if (time == 0 && !modified.isEmpty())
            modified += VXDateSpan((bits & kOddSecond ? 1 : 0) + ticks / kTicksPerSecond);
    }
    return modified;
}

// Up to `kHostWindows` the value holds DOS attributes, for UNIX and Mac it is a file mode, and for
// later hosts it is dropped.
VXUINT32 attributesOf(VXBYTE host, VXUINT32 stored)
{
    if (host <= kHostWindows)
        return stored & VX_ATTR_WINDOWS_MASK;
    return host <= kHostMac ? vxAttributesOfMode(stored) : 0;
}

/// Service blocks have the same fields.
void parseFile(RarBlock& block, VXUINT16 flags, ByteReader& fields)
{
    RarEntry& entry = block.entry;
    block.dataSize = fields.u32le();
    entry.size = fields.u32le();
    const VXBYTE host = fields.u8();
    entry.crc = fields.u32le();
    const VXUINT32 dosStamp = fields.u32le();
    const VXBYTE version = fields.u8();
    // The method is stored as a digit, so '3' becomes 3. A byte below '0' wraps to a high number
    // and so does not pass for stored.
    entry.method = static_cast<VXBYTE>(fields.u8() - kMethodStored);
    const VXUINT16 nameSize = fields.u16le();
    entry.attributes = attributesOf(host, fields.u32le());
    // The upper halves come after all the fixed fields and before the name. A low half of 0x10
    // with an upper half of 1 makes 0x100000010.
    if (flags & kFileLarge) {
        block.dataSize |= VXUINT64{fields.u32le()} << 32;
        entry.size |= VXUINT64{fields.u32le()} << 32;
    }
    entry.name = parseName(fields.bytes(nameSize), flags);
    // The salt is not kept, but it must be passed to reach the time record.
    if (flags & kFileHasSalt)
        fields.skip(kSaltSize);
    entry.modifyDate = flags & kFileExtendedTime ? modifyDateOf(dosStamp, fields) : vxDateOfDosStamp(dosStamp);

    entry.isFolder = (flags & kFileFolder) == kFileFolder || (entry.attributes & VX_ATTR_DIRECTORY);
    entry.isEncrypted = flags & kFileEncrypted;
    entry.isContinuation = flags & kFileContinuation;
    entry.continuesLater = flags & kFileContinuesLater;
    // Stored or empty entries need no decoder, so neither a solid archive nor an old version
    // stands in their way. The obstacle is only noted here, and the entry is still returned.
    if (entry.method != RarEntry::kStored && entry.size != 0) {
        if (flags & kFileSolid)
            entry.obstacle = "solid archives of RAR 4 and earlier are not supported";
        else if (version != kSupportedVersion)
            entry.obstacle = "the compression of RAR 2 and earlier is not supported";
    }
}

/// Early versions put something else in the place of the CRC of these blocks.
bool lacksCrc(VXBYTE type, VXUINT16 flags)
{
    return type == kOldServiceBlock || ((type == kAuthenticityBlock || type == kSignatureBlock) && !(flags & kHasData));
}

RarBlock readBlock(VXStream* volume)
{
    std::vector<VXBYTE> header(kPrefixSize);
    vxReadExactly(volume, header.data(), kPrefixSize, VX_E_RAR_HEADER);
    ByteReader prefix(header);
    const VXUINT16 crc = prefix.u16le();
    const VXBYTE type = prefix.u8();
    const VXUINT16 flags = prefix.u16le();
    const VXUINT16 size = prefix.u16le();
    // A smaller size would make the count of remaining bytes below wrap around.
    VX_RAISE_IF(size < kPrefixSize, VX_E_RAR_HEADER);
    header.resize(size);
    vxReadExactly(volume, header.data() + kPrefixSize, size - kPrefixSize, VX_E_RAR_HEADER);

    RarBlock block;
    // Begins behind the CRC, as `covered` does, so that the reader's position is also a length
    // within `covered`. The skip passes the five prefix bytes already read.
    ByteReader fields(VXBytes(header).subspan(kCrcSize), VX_E_RAR_HEADER);
    fields.skip(kPrefixSize - kCrcSize);
    bool endsInComment = false;
    if (type == kMainBlock) {
        block.kind = flags & kMainEncryptedHeaders ? RarBlock::Kind::encryption : RarBlock::Kind::volumeStart;
        block.hasOldVolumeNames = !(flags & kMainNewVolumeNames);
        fields.skip(kMainFieldsSize);
        endsInComment = flags & kMainHasComment;
    } else if (type == kFileBlock || type == kServiceBlock) {
        block.kind = type == kFileBlock ? RarBlock::Kind::entry : RarBlock::Kind::other;
        parseFile(block, flags, fields);
        endsInComment = flags & kFileHasComment;
    } else if (type == kEndBlock) {
        block.kind = RarBlock::Kind::volumeEnd;
        block.hasNextVolume = flags & kEndHasNextVolume;
    } else if (flags & kHasData) {
        // Nothing else of such a block is read, but its data size still has to be known.
        block.dataSize = fields.u32le();
    }

    // The comment that early versions put inside a header is not covered.
    const VXBytes covered = VXBytes(header).subspan(kCrcSize);
    // The second attempt ends where the parsed fields end and leaves the comment out: for a main
    // block that is 5 + 6 = 11 bytes.
    const bool sound = crc == crcOf(covered) || (endsInComment && crc == crcOf(covered.first(fields.position())));
    // A bad CRC is tolerated only for a file entry with a name, which is returned marked as
    // damaged. For other blocks it raises, unless their type lacks a CRC.
    if (!sound && !lacksCrc(type, flags)) {
        VX_RAISE_IF(block.kind != RarBlock::Kind::entry || block.entry.name.isEmpty(), VX_E_RAR_HEADER);
        block.entry.hasDamagedHeader = true;
    }
    return block;
}

// Type, flags, size and fields are put together first, because the CRC in front covers them all.
// Empty `fields` give a size of 7.
VXBuffer writeBlock(BlockType type, VXUINT16 flags, VXBytes fields)
{
    VXBuffer covered;
    ByteWriter(covered).u8(type).u16le(flags).u16le(static_cast<VXUINT16>(kPrefixSize + fields.size())).bytes(fields);
    VXBuffer header;
    ByteWriter(header).u16le(crcOf(covered)).bytes(covered);
    return header;
}

VXBuffer writeStart(bool)
{
    constexpr VXBYTE kReserved[kMainFieldsSize] = {};
    return writeBlock(kMainBlock, 0, kReserved);
}

// The order of the fields must match what `parseFile` reads. Both sizes are written in two halves
// even when small, so `kFileLarge` is set every time; with the one-byte name the header comes to
// 41 bytes.
VXBuffer writeEntry(const RarEntry& entry, bool)
{
    constexpr VXBYTE kName[] = {'-'};
    constexpr VXUINT32 kNoDate = 0;
    const VXUINT64 packedSize = entry.packedSize();
    VXBuffer fields;
    ByteWriter(fields)
        .u32le(static_cast<VXUINT32>(packedSize))
        .u32le(static_cast<VXUINT32>(entry.size))
        .u8(kHostUnix)
        .u32le(entry.crc.value_or(0))
        .u32le(kNoDate)
        .u8(kSupportedVersion)
        .u8(static_cast<VXBYTE>(kMethodStored + entry.method))
        .u16le(sizeof kName)
        .u32le(S_IFREG)
        .u32le(static_cast<VXUINT32>(packedSize >> 32))
        .u32le(static_cast<VXUINT32>(entry.size >> 32))
        .bytes(kName);
    return writeBlock(kFileBlock, kHasData | kFileLarge | kFileLargestDictionary, fields);
}

VXBuffer writeEnd()
{
    // With no flags set, the block reads back as the end of the last volume.
    return writeBlock(kEndBlock, 0, {});
}

} // namespace

// The functions above are reached only through this table. The `sv` suffix keeps the closing zero
// in the signature, which makes it seven bytes long; a plain C string would end before it.
const RarFormat g_rar4 = {"Rar!\x1A\x07\0"sv, true, readBlock, writeStart, writeEntry, writeEnd};
