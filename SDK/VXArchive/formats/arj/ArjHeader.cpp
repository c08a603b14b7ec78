#include "formats/arj/ArjHeader.h"

#include "core/Crc32.h"
#include "formats/readonly/VolumeStream.h"
#include "streams/ByteSpans.h"

#include <Arcavel/ByteReader.h>

#include <array>
#include <vector>

// A header is its id, the size of its body, the body, the body's CRC, and a chain of extended headers.

namespace {

constexpr VXUINT16 kHeaderId = 0xEA60;
constexpr VXUINT32 kPrefixSize = 4;
constexpr VXUINT32 kMaxBodySize = 2600;
constexpr VXUINT32 kCrcSize = 4;
constexpr VXUINT32 kMaxStubSize = 500'000;
constexpr std::size_t kMaxNameSize = 511;
constexpr VXBYTE kHostUnix = 2;
/// The id of the extended header of UNIX writers.
constexpr VXBYTE kUnixId = 'U';

VXUINT16 readWord(VXStream* archive)
{
    VXBYTE word[sizeof(VXUINT16)];
    vxReadExactly(archive, word, sizeof word, VX_E_ARJ_HEADER);
    return ByteReader(word).u16le();
}

/// Whether `bytes`, which hold at least `size` of them and the CRC, begin with a body of `size` bytes and its CRC.
bool hasBodyCrc(VXBytes bytes, VXUINT32 size)
{
    return ByteReader(bytes.subspan(size)).u32le() == ~vxcrc32(bytes.data(), size, VX_CRC32_INITIAL);
}

/// Whether `bytes` begin with a body of `size` bytes and its CRC.
bool isSoundBody(VXBytes bytes, VXUINT32 size)
{
    return size != 0 && size <= kMaxBodySize && size + kCrcSize <= bytes.size() && hasBodyCrc(bytes, size);
}

/// UNIX writers keep what a file is, beyond its data, in an extended header of their own: its id, a byte of flags,
/// and records that each begin with a byte of their kind in the high three bits and their size in the low five; the
/// size that those cannot hold follows in two bytes. A hard link's record holds the path of the entry that has its
/// data, a symbolic link's the target.
void applyUnixRecord(ArjHeader& header, ByteReader extended)
{
    constexpr VXBYTE kNoFlags = 0;
    constexpr unsigned kKindShift = 5;
    constexpr VXBYTE kSizeMask = (1 << kKindShift) - 1;
    constexpr VXBYTE kHardLink = 1;
    constexpr VXBYTE kSymbolicLink = 2;
    extended.skip(sizeof kUnixId);
    if (extended.atEnd() || extended.u8() != kNoFlags || extended.atEnd())
        return;
    const VXBYTE kindAndSize = extended.u8();
    std::size_t size = kindAndSize & kSizeMask;
    if (size == kSizeMask)
        size = extended.u16le();
    const VXBYTE kind = kindAndSize >> kKindShift;
    if (kind != kHardLink && kind != kSymbolicLink)
        return;
    const VXBytes target = extended.bytes(size);
    header.linkTarget.assign(target.begin(), target.end());
    header.isHardLink = kind == kHardLink;
}

ArjHeader parseBody(ByteReader body)
{
    constexpr unsigned kVersionsSize = 2;
    constexpr unsigned kReservedSize = 1;
    constexpr unsigned kFileNamePositionSize = 2;

    ByteReader fields = body.sub(ByteReader(body).u8());
    ArjHeader header;
    fields.skip(sizeof(VXBYTE) + kVersionsSize);
    header.madeOnUnix = fields.u8() == kHostUnix;
    header.flags = fields.u8();
    header.method = fields.u8();
    header.fileType = fields.u8();
    fields.skip(kReservedSize);
    header.timeStamp = fields.u32le();
    header.compressSize = fields.u32le();
    header.size = fields.u32le();
    header.crc = fields.u32le();
    fields.skip(kFileNamePositionSize);
    header.mode = fields.u16le();
    // Older versions end the fields here.
    if (fields.remaining() >= 2) {
        fields.skip(sizeof(VXBYTE));
        header.lastChapter = fields.u8();
    }

    const VXBytes name = body.bytes(std::min(body.remaining(), kMaxNameSize));
    header.name.assign(name.begin(), std::ranges::find(name, 0));
    return header;
}

} // namespace

std::optional<VXUINT64> ArjHeader::find(VXStream* archive)
{
    std::vector<VXBYTE> start(kMaxStubSize + kPrefixSize + kMaxBodySize + kCrcSize);
    archive->seek(0, VX_SEEK_DIR_BEGIN);
    start.resize(vxReadFully(archive, start.data(), size32(start)));

    for (std::size_t offset = 0; offset < kMaxStubSize && offset + kPrefixSize <= start.size(); ++offset) {
        ByteReader candidate(VXBytes(start).subspan(offset));
        if (candidate.u16le() != kHeaderId)
            continue;
        const VXUINT16 size = candidate.u16le();
        if (isSoundBody(candidate.rest(), size))
            return offset;
    }
    return std::nullopt;
}

std::optional<ArjHeader> ArjHeader::read(VXStream* archive)
{
    VX_RAISE_IF(readWord(archive) != kHeaderId, VX_E_ARJ_HEADER);
    const VXUINT16 size = readWord(archive);
    if (size == 0)
        return std::nullopt;

    std::array<VXBYTE, kMaxBodySize + kCrcSize> body;
    VX_RAISE_IF(size > kMaxBodySize, VX_E_ARJ_HEADER);
    vxReadExactly(archive, body.data(), size + kCrcSize, VX_E_ARJ_HEADER);

    ArjHeader header = parseBody(ByteReader({body.data(), size}, VX_E_ARJ_HEADER));
    header.isDamaged = !hasBodyCrc(body, size);
    std::vector<VXBYTE> extended;
    while (const VXUINT16 extendedSize = readWord(archive)) {
        extended.resize(extendedSize + kCrcSize);
        vxReadExactly(archive, extended.data(), size32(extended), VX_E_ARJ_HEADER);
        // Only what is used is checked.
        if (extended.front() != kUnixId)
            continue;
        if (hasBodyCrc(extended, extendedSize))
            applyUnixRecord(header, ByteReader({extended.data(), extendedSize}, VX_E_ARJ_HEADER));
        else
            header.isDamaged = true;
    }
    return header;
}

ArjHeader ArjHeader::readNextVolume(VXStream* archive)
{
    vxSeekToNextVolume(archive);
    const std::optional<ArjHeader> volume = read(archive);
    VX_RAISE_IF(!volume || volume->isDamaged, VX_E_ARJ_HEADER);
    return *volume;
}

ArjHeader ArjHeader::readContinuation(VXStream* archive) const
{
    const std::optional<ArjHeader> part = read(archive);
    VX_RAISE_IF(!part || part->isDamaged || part->name != name, VX_E_ARJ_HEADER);
    return *part;
}
