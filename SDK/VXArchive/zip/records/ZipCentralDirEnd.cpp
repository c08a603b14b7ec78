#include "zip/records/ZipCentralDirEnd.h"

#include "zip/records/ZipArchiveItem.h"
#include "zip/records/ZipEntryWalk.h"
#include "zip/records/ZipFormat.h"
#include "zip/records/ZipRecordIO.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXArchiveFormats.h>
#include <Arcavel/VXInterrupt.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>

namespace {

constexpr VXUINT32 kSearchWindow = ZIP_CENTRAL_END_SIZE + ZIP_MAX_FIELD_SIZE;

/// How a candidate's standing counts what its headers show.
constexpr int kEndsTheFile = 1; // Its comment reaches the end of the file, and nothing stands behind it.
constexpr int kFound = 2;       // Headers are where it places the directory, or it names segments beyond this one.
constexpr int kConsistent = 4;  // The directory begins at its offset and ends where the records begin.

/// The ZIP64 record's signature and size field, which that size does not count.
constexpr VXUINT32 kZip64HeadSize = ZIP_SIG_SIZE + sizeof(VXUINT64);

VXBuffer readBytes(VXStream* stream, VXUINT64 size)
{
    VXBuffer bytes;
    VX_RAISE_IF(!vxZipReadInto(bytes, stream, size), VX_E_ZIP_CENTRAL_END, "len != readLen");
    return bytes;
}

/// The value, or the mark that sends a reader to the ZIP64 record.
template <class Field>
Field saturated(VXUINT64 value)
{
    return static_cast<Field>(std::min<VXUINT64>(value, std::numeric_limits<Field>::max()));
}

/// A CRC-32 is stored least significant byte first, a digest as it comes.
VXBuffer reorderedHash(VXUINT16 algorithm, VXBytes value)
{
    VXBuffer result(value);
    if (algorithm == VX_HASH_ALG_CRC32)
        std::ranges::reverse(result);
    return result;
}

} // namespace

VX_ENCRYPT_METHOD ZipCentralDirEnd::getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const
{
    if (keyLength)
        *keyLength = m_encryptBitLen;
    if (flags)
        *flags = m_encryptFlags;
    return static_cast<VX_ENCRYPT_METHOD>(m_encryptAlgID);
}

void ZipCentralDirEnd::setComment(VXCSTR text)
{
    m_commentText = text;
    m_commentBytes = vxZipEncodeComment(m_commentText.view(), m_commentCodePage);
}

void ZipCentralDirEnd::keepCommentBytes(const VXString& text, VXBytes stored)
{
    if (text == m_commentText && stored.size() <= VXUINT16_MAX)
        m_commentBytes = VXBuffer(stored);
}

void ZipCentralDirEnd::setVersionToExtract(VXUINT16 version, bool force)
{
    m_versionToExtract = force ? version : std::max(version, m_versionToExtract);
}

void ZipCentralDirEnd::setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags)
{
    m_encryptAlgID = static_cast<VXUINT16>(method);
    m_encryptBitLen = static_cast<VXUINT16>(keyLength);
    m_encryptFlags = static_cast<VXUINT16>(flags);
}

void ZipCentralDirEnd::setHash(VXUINT16 algorithm, VXBytes value)
{
    m_hashAlgID = algorithm;
    m_hashData = VXBuffer(value);
}

ZipCentralDirEnd::Candidates ZipCentralDirEnd::findAll(VXStream* pStream)
{
    VX_RAISE_IF(!pStream, VX_E_INVALID_PARAMETER, "pStream == __null");
    const VXUINT64 end = pStream->seek(0, VX_SEEK_DIR_END, VX_SEEK_SEGMENT_LAST);
    if (end < ZIP_CENTRAL_END_SIZE)
        return {};

    // The window reaches back as far as the locator of the farthest record, so that each can be weighed from it.
    const auto windowSize =
        static_cast<VXUINT32>(std::min<VXUINT64>(end, kSearchWindow + ZIP_NEW_CENTRAL_END_LOCATOR_SIZE));
    pStream->seek(end - windowSize, VX_SEEK_DIR_BEGIN);
    Candidates found{.end = end};
    if (!vxZipReadInto(found.window, pStream, windowSize))
        return {};
    for (VXUINT32 tail = ZIP_CENTRAL_END_SIZE; tail <= std::min(windowSize, kSearchWindow); ++tail) {
        if (ByteReader(found.window.bytes().last(tail)).startsWith(ZIP_CENTRAL_END_SIG))
            found.tails.push_back(tail);
    }
    return found;
}

bool ZipCentralDirEnd::find(VXStream* pStream, VXUINT64* offset, VXUINT32* remaining)
{
    const auto [tails, end, window] = findAll(pStream);
    if (tails.empty())
        return false;
    if (offset)
        *offset = end - tails.front();
    if (remaining)
        *remaining = tails.front();
    return true;
}

namespace {

/// Whether `bytes` hold the signature of a header or an end record, as another archive behind this one would.
bool holdsRecords(VXBytes bytes)
{
    for (std::size_t at = 0; at + ZIP_SIG_SIZE <= bytes.size(); ++at) {
        if (bytes[at] != ZIP_SIG_FIRST_BYTE)
            continue;
        const VXUINT32 signature = ByteReader(bytes.subspan(at, ZIP_SIG_SIZE)).u32le();
        if (signature == ZIP_LOCAL_SIG || signature == ZIP_CENTRAL_SIG || signature == ZIP_CENTRAL_END_SIG)
            return true;
    }
    return false;
}

} // namespace

bool ZipCentralDirEnd::read(VXStream* stream, bool wantLoad)
{
    const Candidates found = findAll(stream);
    const auto& [tails, end, window] = found;
    if (tails.empty())
        return false;
    if (!wantLoad)
        return true;

    // Each candidate is judged by the headers that it leads to, then by its comment. A comment may hold an archive
    // whose records end the file too, so of those the first is the one whose comment holds the others. Every
    // candidate is weighed, as a comment may hold any number of signatures.
    std::vector<std::optional<int>> standings(tails.size());
    for (std::size_t index = 0; index < tails.size(); ++index) {
        vxCheckInterrupt();
        ZipCentralDirEnd candidate(m_commentCodePage);
        try {
            candidate.weigh(stream, found, index);
            standings[index] = candidate.standing(stream);
        } catch (const VXException&) {
        }
    }
    // Of those alike, the first that ends the file; the last where none does.
    const auto choose = [&standings] {
        std::optional<std::size_t> best;
        for (std::size_t index = 0; index < standings.size(); ++index) {
            const int standing = standings[index].value_or(-1);
            const int bestStanding = best ? *standings[*best] : -1;
            if (standings[index] &&
                (standing > bestStanding || (standing == bestStanding && (standing & kEndsTheFile) != 0)))
                best = index;
        }
        return best;
    };
    // The records of an archive stored in an entry are not this archive's, whose own are then lost. Their directory
    // is not where they place it, which is weighed first, and it is only then that the entries are followed.
    // The entries are followed once for all, as far as the last candidate.
    std::optional<std::size_t> best = choose();
    bool passedOver = false;
    std::optional<Entries> entries;
    for (; best && (*standings[*best] & kConsistent) == 0; best = choose()) {
        vxCheckInterrupt();
        ZipCentralDirEnd candidate(m_commentCodePage);
        candidate.weigh(stream, found, *best);
        if (!candidate.isStoredInEntry(stream, entries, end - tails.front()))
            break;
        standings[*best].reset();
        passedOver = true;
    }
    if (!best && passedOver)
        return false;
    // Where none loads, the last one's failure is the archive's.
    const std::size_t chosen = best.value_or(0);
    stream->seek(end - tails[chosen], VX_SEEK_DIR_BEGIN);
    load(stream, tails[chosen]);
    m_passedOverStored = passedOver;
    return true;
}

bool ZipCentralDirEnd::isStoredInEntry(VXStream* stream, std::optional<Entries>& entries, VXUINT64 last) const
{
    if (m_segment != 0 || m_directorySegment != 0 || m_recordSegment != 0)
        return false;
    if (!entries) {
        const std::optional<VXUINT64> start = firstLocalHeader(stream, last);
        entries.emplace(start, start ? ZipEntryWalk(stream, *start, last) : ZipEntryWalk(stream, 0, 0));
    }
    const std::optional<VXUINT64> first = entries->first;
    if (!first || *first >= m_recordOffset)
        return false;
    const std::optional<ZipEntryWalk::Span> holder = entries->walk.archiveHolding(m_recordOffset);
    if (!holder)
        return false;
    // Where the records' first entry is the file's first local header, the archive is theirs: no entry holds them.
    // Nor does one that holds the records and not that entry, whose own header, put in or damaged, only seems to.
    const bool atOffset = holdsDirectoryAt(stream, m_directoryOffset);
    const bool beforeRecords =
        !atOffset && m_directorySize <= m_recordOffset && holdsDirectoryAt(stream, m_recordOffset - m_directorySize);
    if (m_totalItemCount != 0 && (atOffset || beforeRecords)) {
        const VXUINT64 start = atOffset ? m_directoryOffset : m_recordOffset - m_directorySize;
        try {
            stream->seek(start, VX_SEEK_DIR_BEGIN);
            const ZipArchiveItemPtr entry = ZipArchiveItem::create();
            entry->readCentralHeader(stream, 0, VX_CP_OEM);
            const VXUINT64 listed = entry->getStreamOffset(VX_ITEM_POSITION_DATA) + (start - m_directoryOffset);
            if (listed == *first || listed < holder->start || listed >= holder->end)
                return false;
        } catch (const VXException&) {
            // A header that does not read places no entry: the entries are followed.
        }
    }
    return true;
}

std::optional<VXUINT64> ZipCentralDirEnd::firstLocalHeader(VXStream* stream, VXUINT64 limit)
{
    constexpr VXUINT32 kChunk = 64 * 1024;
    for (VXUINT64 at = 0; at < limit; at += kChunk) {
        vxCheckInterrupt();
        VXBuffer bytes;
        stream->seek(at, VX_SEEK_DIR_BEGIN);
        const auto size = static_cast<VXUINT32>(std::min<VXUINT64>(kChunk + ZIP_SIG_SIZE - 1, limit - at));
        std::ignore = vxZipReadInto(bytes, stream, size);
        for (std::size_t index = 0; index + ZIP_SIG_SIZE <= bytes.size() && index < kChunk; ++index) {
            if (bytes[index] == ZIP_SIG_FIRST_BYTE &&
                ByteReader(bytes.bytes().subspan(index)).startsWith(ZIP_LOCAL_SIG))
                return at + index;
        }
        if (bytes.size() < size)
            break;
    }
    return std::nullopt;
}

bool ZipCentralDirEnd::liesInEntryData(VXStream* stream, VXUINT64 first, VXUINT64 position)
{
    return ZipEntryWalk(stream, first, position).liesInEntryData(position);
}

bool ZipCentralDirEnd::holdsDirectoryAt(VXStream* stream, VXUINT64 offset) const
{
    if (offset > m_recordOffset)
        return false;
    if (offset == m_recordOffset)
        return m_totalItemCount == 0;
    stream->seek(offset, VX_SEEK_DIR_BEGIN);
    VXBuffer signature;
    return vxZipReadInto(signature, stream, ZIP_SIG_SIZE) && ByteReader(signature).startsWith(ZIP_CENTRAL_SIG);
}

int ZipCentralDirEnd::standing(VXStream* stream) const
{
    const int endsTheFile = m_trailingSize == 0 && m_commentMissing == 0 ? kEndsTheFile : 0;
    if (m_segment != 0 || m_directorySegment != 0 || m_recordSegment != 0)
        return (m_directorySegment <= m_segment ? kFound : 0) + endsTheFile;
    if (holdsDirectoryAt(stream, m_directoryOffset))
        return (m_directoryOffset + m_directorySize == m_recordOffset ? kConsistent : 0) + kFound + endsTheFile;
    const bool beforeRecords =
        m_directorySize <= m_recordOffset && holdsDirectoryAt(stream, m_recordOffset - m_directorySize);
    return (beforeRecords ? kFound : 0) + endsTheFile;
}

void ZipCentralDirEnd::load(VXStream* pStream, VXUINT32 size)
{
    VX_RAISE_IF(!pStream, VX_E_INVALID_PARAMETER, "pStream == __null");
    const VXUINT64 recordOffset = pStream->tell();
    const VXUINT32 locatorSize = locatorSizeBefore(recordOffset);
    pStream->seek(recordOffset - locatorSize, VX_SEEK_DIR_BEGIN);
    parse(pStream, recordOffset, readBytes(pStream, VXUINT64{locatorSize} + size), true);
}

void ZipCentralDirEnd::weigh(VXStream* stream, const Candidates& found, std::size_t index)
{
    const VXUINT64 recordOffset = found.end - found.tails[index];
    const VXUINT64 from = recordOffset - locatorSizeBefore(recordOffset) - (found.end - found.window.size());
    parse(stream, recordOffset, found.window.bytes().subspan(from), false);
}

VXUINT32 ZipCentralDirEnd::locatorSizeBefore(VXUINT64 recordOffset)
{
    return recordOffset > ZIP_NEW_CENTRAL_END_LOCATOR_SIZE ? ZIP_NEW_CENTRAL_END_LOCATOR_SIZE : 0;
}

void ZipCentralDirEnd::parse(VXStream* pStream, VXUINT64 recordOffset, VXBytes bytes, bool whole)
{
    m_recordOffset = recordOffset;
    const VXUINT32 locatorSize = locatorSizeBefore(recordOffset);
    const VXUINT64 locatorOffset = recordOffset - locatorSize;
    ByteReader record(bytes, VX_E_ZIP_CENTRAL_END);
    const ByteReader locator = record.sub(locatorSize);
    VX_RAISE_IF(record.u32le() != ZIP_CENTRAL_END_SIG, VX_E_ZIP_CENTRAL_END, "signature != ZIP_CENTRAL_END_SIG");
    const std::size_t commentSize = readZip32(record);
    m_commentMissing = commentSize - std::min(commentSize, record.remaining());
    const VXBytes comment = record.bytes(commentSize - m_commentMissing);
    if (whole)
        readComment(comment);
    // Writers that write in blocks, as to a tape, pad the last one with zeros.
    const VXBytes trailing = record.rest();
    m_trailingSize = std::ranges::all_of(trailing, [](VXBYTE byte) { return byte == 0; }) ? 0 : trailing.size();
    m_trailingHoldsRecords = whole && holdsRecords(trailing);
    m_recordSegment = m_segment;

    if (locator.startsWith(ZIP_NEW_CENTRAL_END_LOCATOR_SIG))
        followLocator(pStream, locator, locatorOffset);
    m_segmentItemCount = std::min(m_segmentItemCount, m_totalItemCount);
    m_directorySegment = std::min(m_directorySegment, m_segment);
    m_namedSegment = m_segment;
    if (m_segment != 0 && holdsWholeArchive(pStream)) {
        m_segment = m_directorySegment = m_recordSegment = 0;
        m_segmentItemCount = m_totalItemCount;
    }
}

/// A writer places even an empty directory in the part that it ends; and a directory that another part would hold
/// is not found in this one where the record places it, ending where the records begin. Fields that say otherwise
/// are damaged.
bool ZipCentralDirEnd::holdsWholeArchive(VXStream* stream) const
{
    if (m_directorySegment == m_segment)
        return false;
    return m_totalItemCount == 0 ||
           (m_directoryOffset + m_directorySize == m_recordOffset && holdsDirectoryAt(stream, m_directoryOffset));
}

void ZipCentralDirEnd::readStream(VXStream* stream, bool zip64)
{
    VXUINT16 commentSize = 0;
    if (zip64) {
        readZip64(stream);
        const VXBuffer rest = readBytes(stream, ZIP_NEW_CENTRAL_END_LOCATOR_SIZE + ZIP_CENTRAL_END_SIZE);
        commentSize = ByteReader(rest.bytes().last(sizeof commentSize)).u16le();
    } else {
        const VXBuffer bytes = readBytes(stream, ZIP_CENTRAL_END_SIZE - ZIP_SIG_SIZE);
        ByteReader record(bytes);
        commentSize = readZip32(record);
    }

    VXBuffer comment;
    if (!vxZipReadInto(comment, stream, commentSize))
        m_commentMissing = commentSize - static_cast<VXUINT32>(comment.size());
    readComment(comment);
}

VXUINT16 ZipCentralDirEnd::readZip32(ByteReader& record)
{
    m_segment = record.u16le();
    m_directorySegment = record.u16le();
    m_segmentItemCount = record.u16le();
    m_totalItemCount = record.u16le();
    m_directorySize = record.u32le();
    m_directoryOffset = record.u32le();
    return record.u16le();
}

void ZipCentralDirEnd::readComment(VXBytes bytes)
{
    m_commentBytes = VXBuffer(bytes);
    m_commentText = vxZipDecodeText(bytes, m_commentCodePage);
}

void ZipCentralDirEnd::followLocator(VXStream* stream, ByteReader locator, VXUINT64 locatorOffset)
{
    locator.skip(ZIP_SIG_SIZE);
    const VXUINT32 segment = locator.u32le();
    const VXUINT64 offset = locator.u64le();
    VX_RAISE_IF(offset > VXUINT64{std::numeric_limits<VXINT64>::max()}, VX_E_ZIP_CENTRAL_END);
    if (loadZip64At(stream, offset, segment))
        return;

    // Data put in front of the archive has moved the record, which still stands right before its locator.
    if (segment == m_segment && locatorOffset >= ZIP_NEW_CENTRAL_END_SIZE)
        loadZip64At(stream, locatorOffset - ZIP_NEW_CENTRAL_END_SIZE, segment);
}

bool ZipCentralDirEnd::loadZip64At(VXStream* stream, VXUINT64 offset, VXUINT32 segment)
{
    // Where the classic record cannot name its own segment, the locator's is that of all end records.
    const bool sameSegment = segment == m_segment || m_segment == ZIP_OVERFLOW16;
    stream->seek(offset, VX_SEEK_DIR_BEGIN, sameSegment ? VX_SEEK_SEGMENT_CURRENT : segment);
    if (!ByteReader(readBytes(stream, ZIP_SIG_SIZE)).startsWith(ZIP_NEW_CENTRAL_END_SIG))
        return false;
    readZip64(stream);
    m_recordOffset = offset;
    m_recordSegment = segment;
    return true;
}

void ZipCentralDirEnd::readZip64(VXStream* stream)
{
    const VXUINT64 size = ByteReader(readBytes(stream, sizeof size)).u64le();
    const VXBuffer bytes = readBytes(stream, size);
    ByteReader record(bytes, VX_E_ZIP_CENTRAL_END);
    m_versionCreatedBy = record.u16le();
    m_versionToExtract = record.u16le();
    m_segment = record.u32le();
    m_directorySegment = record.u32le();
    m_segmentItemCount = record.u64le();
    m_totalItemCount = record.u64le();
    m_directorySize = record.u64le();
    m_directoryOffset = record.u64le();
    // Some writers name a late version, or their host, in a record that ends here.
    if (vxZipVersionOf(m_versionToExtract) >= ZIP_VERSION_CODED_DIRECTORY && !record.atEnd())
        readDirectoryCoding(record);
}

void ZipCentralDirEnd::readDirectoryCoding(ByteReader& record)
{
    m_compressMethod = record.u16le();
    m_compressSize = record.u64le();
    m_normalSize = record.u64le();
    m_encryptAlgID = record.u16le();
    m_encryptBitLen = record.u16le();
    m_encryptFlags = record.u16le();
    m_hashAlgID = record.u16le();
    const VXBytes hash = record.bytes(record.u16le());
    VX_RAISE_IF(m_hashAlgID == VX_HASH_ALG_CRC32 && !hash.empty() && hash.size() != sizeof(VXUINT32),
                VX_E_ZIP_CENTRAL_END);
    m_hashData = reorderedHash(m_hashAlgID, hash);
}

void ZipCentralDirEnd::write(VXStream* pStream, bool reserve)
{
    VX_RAISE_IF(!pStream, VX_E_INVALID_PARAMETER, "pStream == __null");
    m_segment = pStream->getSegment();
    if (reserve) {
        vxZipReserve(pStream, encode(0).size());
        m_segment = pStream->getSegment();
    }
    m_recordOffset = pStream->tell();
    m_recordSegment = m_segment;
    vxWriteFully(pStream, encode(m_recordOffset));
}

bool ZipCentralDirEnd::needsZip64() const
{
    return isDirectoryCoded() || m_segment >= ZIP_OVERFLOW16 ||
           std::max({m_segmentItemCount, m_totalItemCount, VXUINT64{m_directorySegment}}) > ZIP_OVERFLOW16 ||
           std::max(m_directorySize, m_directoryOffset) > ZIP_OVERFLOW32;
}

VXBuffer ZipCentralDirEnd::encode(VXUINT64 recordOffset)
{
    VXBuffer records;
    ByteWriter out(records);
    m_versionCreatedBy = ZIP_VERSION_CURRENT;
    if (needsZip64()) {
        setVersionToExtract(isDirectoryCoded() ? ZIP_VERSION_CODED_DIRECTORY : ZIP_VERSION_ZIP64, false);
        writeZip64(out, recordOffset);
    }
    writeZip32(out);
    return records;
}

void ZipCentralDirEnd::writeZip64(ByteWriter& out, VXUINT64 recordOffset) const
{
    VXBuffer coding;
    if (isDirectoryCoded()) {
        ByteWriter fields(coding);
        fields.u16le(m_compressMethod).u64le(m_compressSize).u64le(m_normalSize);
        fields.u16le(m_encryptAlgID).u16le(m_encryptBitLen).u16le(m_encryptFlags);
        fields.u16le(m_hashAlgID).u16le(m_hashData.size()).bytes(reorderedHash(m_hashAlgID, m_hashData));
    }

    out.u32le(ZIP_NEW_CENTRAL_END_SIG).u64le(ZIP_NEW_CENTRAL_END_SIZE - kZip64HeadSize + coding.size());
    out.u16le(m_versionCreatedBy).u16le(m_versionToExtract);
    out.u32le(m_segment).u32le(m_directorySegment);
    out.u64le(m_segmentItemCount).u64le(m_totalItemCount);
    out.u64le(m_directorySize).u64le(m_directoryOffset).bytes(coding);

    out.u32le(ZIP_NEW_CENTRAL_END_LOCATOR_SIG).u32le(m_segment).u64le(recordOffset).u32le(m_segment + 1);
}

void ZipCentralDirEnd::writeZip32(ByteWriter& out) const
{
    out.u32le(ZIP_CENTRAL_END_SIG);
    out.u16le(saturated<VXUINT16>(m_segment)).u16le(saturated<VXUINT16>(m_directorySegment));
    out.u16le(isDirectoryCoded() ? 0 : saturated<VXUINT16>(m_segmentItemCount));
    out.u16le(isDirectoryCoded() ? ZIP_OVERFLOW16 : saturated<VXUINT16>(m_totalItemCount));
    out.u32le(saturated<VXUINT32>(m_directorySize)).u32le(saturated<VXUINT32>(m_directoryOffset));
    out.u16le(m_commentBytes.size()).bytes(m_commentBytes);
}

std::optional<VXZipEndSummary> vxProbeZipEnd(VXStream* stream, VXBOOL parse)
{
    ZipCentralDirEnd end;
    if (!end.read(stream, parse))
        return std::nullopt;
    VXZipEndSummary summary;
    summary.versionToExtract = end.getVersionToExtract();
    summary.tooNew = vxZipVersionOf(summary.versionToExtract) > ZIP_VERSION_CURRENT;
    summary.segment = end.getSegment();
    summary.encryptMethod = end.getEncryptMethod(&summary.keyLength, &summary.encryptFlags);
    return summary;
}
