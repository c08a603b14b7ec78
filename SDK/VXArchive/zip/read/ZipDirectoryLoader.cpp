#include "zip/read/ZipDirectoryLoader.h"

#include "zip/read/ZipLayoutRemarks.h"
#include "zip/read/ZipMultiStream.h"
#include "zip/read/ZipScanStream.h"
#include "zip/read/ZipTree.h"
#include "zip/records/ZipRecordIO.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

/// How far behind its recorded place the directory is looked for.
constexpr VXUINT64 kSearchLimit = 1024 * 1024;
/// How many bytes, in all, are searched for the local headers of entries that have moved by part of the distance.
constexpr VXUINT64 kSearchBudget = 16 * kSearchLimit;

bool isEndRecord(std::optional<VXUINT32> signature)
{
    return signature == ZIP_CENTRAL_END_SIG || signature == ZIP_NEW_CENTRAL_END_SIG;
}

std::pair<VXUINT32, VXUINT64> positionOf(const ZipArchiveItemPtr& entry)
{
    return {entry->getStreamSegment(VX_ITEM_POSITION_DATA), entry->getStreamOffset(VX_ITEM_POSITION_DATA)};
}

} // namespace

ZipDirectoryLoader::ZipDirectoryLoader(ZipExtractArchive& reader, VXArchiveContext* context)
    : m_reader(reader), m_end(*reader.m_end), m_signatures(*reader.m_signatures), m_context(context),
      m_progress(context, &reader)
{}

ZipDirectoryLoader::~ZipDirectoryLoader() = default;

void ZipDirectoryLoader::loadCentralDirectory()
{
    locateDirectory();
    m_directory = m_reader.getCentralDirStream(m_context);
    if (m_end.isDirectoryCoded()) {
        const VXUINT16 hashAlg = m_end.getHashAlgID();
        if (!m_end.getHash().empty() && (hashAlg == VX_HASH_ALG_CRC32 || ZipDS::isUsableDigest(hashAlg)))
            m_storedHash = vxCreateHash(m_reader.getSession(), hashAlg);
        if (m_directory->peekSignature() == ZIP_CENTRAL_EXTRA_DATA_SIG)
            readExtraData();
    }

    // Writers let the 16-bit count wrap, so it bounds only a signed directory, where nothing may be added.
    const auto isComplete = [this] {
        return m_signatures.hasStatus(ZipDS::STATUS_SIGNED) && readCount() == m_end.getItemCount();
    };
    while (!isComplete() && m_directory->peekSignature() == ZIP_CENTRAL_SIG)
        readEntry();
    checkEnd(m_directory->peekSignature());
    checkStoredHash();
    loadAltStreams();
}

/// Data put in front of an archive moves it without changing the offsets that it records, and so do bytes put in
/// before its directory, or lost from an entry; an end record that a flipped bit has damaged says so too. The headers
/// that are there are surer than the fields: the directory is where its offset places it if a central header begins
/// there, else where its size would end it at the end records, else at the next central header.
void ZipDirectoryLoader::locateDirectory()
{
    if (m_end.getRecordSegment() != 0)
        return;
    const VXUINT64 offset = m_end.getDirectoryOffset();
    const VXUINT64 record = m_end.getRecordOffset();
    const VXUINT64 size = m_end.getDirectorySize();
    // Where a directory that ended at the end records would begin; a size beyond them leaves none.
    const VXUINT64 atEnd = record >= size ? record - size : offset;

    if (m_reader.getArchiveOptions()->getFlags() & VX_ARCHIVE_OPTION_ADJUST_OFFSETS) {
        m_adjust = atEnd > offset ? atEnd - offset : 0;
        m_end.setDirectoryOffset(offset + m_adjust);
        return;
    }
    if (m_end.isDirectoryCoded())
        return;
    VXUINT64 found = offset;
    const bool atOffset = holdsDirectory(offset);
    const bool beforeRecords = atEnd != offset && holdsDirectory(atEnd);
    if (atOffset && beforeRecords) {
        // A size that is short, or a header written twice, leaves headers at both places, and so may lost bytes: the
        // run of headers that reaches the end records from the earlier place holds every entry that the other does.
        const auto [earlier, later] = std::minmax(offset, atEnd);
        found = reachesEndRecords(earlier) ? earlier : reachesEndRecords(later) ? later : offset;
    } else if (beforeRecords) {
        found = atEnd;
    } else if (!atOffset) {
        found = offset + searchDirectory();
    }
    m_shift = static_cast<VXINT64>(found - offset);
    m_adjust = found > offset ? found - offset : 0;
    m_sizeBelied = found == offset && atEnd != offset;
    m_end.setDirectoryOffset(found);
}

bool ZipDirectoryLoader::holdsDirectory(VXUINT64 offset)
{
    const auto first = ZipScanStream::create(m_reader.positionedSource(offset, 0))->peekSignature();
    return first == ZIP_CENTRAL_SIG || (isEndRecord(first) && m_end.getItemCount() == 0);
}

bool ZipDirectoryLoader::reachesEndRecords(VXUINT64 offset)
{
    const auto headers = ZipScanStream::create(m_reader.positionedSource(offset, 0));
    try {
        while (headers->peekSignature() == ZIP_CENTRAL_SIG)
            ZipArchiveItem::create()->readCentralHeader(headers, 0, VX_CP_OEM);
    } catch (const VXException&) {
        return false;
    }
    const auto next = headers->peekSignature();
    return isEndRecord(next) || next == ZIP_CENTRAL_SIGNATURE_SIG;
}

VXUINT64 ZipDirectoryLoader::searchDirectory()
{
    const auto data = m_reader.openStoredDirectory();
    if (!data->findRecord({ZIP_CENTRAL_SIG}, kSearchLimit))
        vxRaise(VX_E_ZIP_CENTRAL_HEADER, data->peekSignature() ? "adjust >= (1024 * 1024)" : "len != readLen");
    return data->tell() - m_end.getDirectoryOffset();
}

void ZipDirectoryLoader::readExtraData()
{
    VXBuffer record;
    vxReadExactly(m_directory, ByteWriter(record).extend(2 * sizeof(VXUINT32)), 2 * sizeof(VXUINT32),
                  VX_E_ZIP_CENTRAL_HEADER);
    const VXUINT32 size = ByteReader(record.bytes().last(sizeof size)).u32le();

    ZipCentralExtraData& extraData = *m_reader.m_extraData;
    VX_RAISE_IF(size > 0 && extraData.read(m_directory, size) != size, VX_E_ZIP_CENTRAL_HEADER, "len != val");
    m_signatures.parseCentral(extraData);
    record.appendData(vxBytes(extraData.getExtraData(), size));
    hashRecord(record);
}

void ZipDirectoryLoader::readEntry()
{
    const ZipArchiveItemPtr entry = ZipArchiveItem::create();
    VXBuffer header;
    entry->readCentralHeader(m_directory, 0, VX_CP_OEM, &header);
    // An archive in one piece has no other disk for an entry to be on.
    if (const VXUINT32 disk = positionOf(entry).first;
        disk != 0 && m_end.getSegment() == 0 && m_reader.getSourceStream()->getSegmentCount() <= 1) {
        entry->setStreamPosition(positionOf(entry).second, 0, VX_ITEM_POSITION_DATA);
        const VXString cause =
            entry->getName() +
            VXString((L" names disk " + std::to_wstring(VXUINT64{disk} + 1) + L" of an archive in one piece").c_str());
        m_remarks.emplace_back(cause, VX_E_ZIP_CENTRAL_HEADER);
    }
    if (m_adjust != 0)
        entry->setStreamPosition(positionOf(entry).second + m_adjust, 0, VX_ITEM_POSITION_DATA);
    if (!m_end.isDirectoryCoded()) {
        m_reader.m_authenticity.processItem(*entry);
        m_signatures.parseItem(*entry);
    }
    // Other writers set the mark of a check value among bits of no meaning; it counts where the archive says why.
    if (!m_reader.m_authenticity.containsVXAV())
        entry->ignoreCheckValue();
    hashRecord(header);
    m_reader.m_cryptInfo->setInfo(*entry);

    const VXString storedName = entry->getName();
    // A folder has no data: one that says it has is damaged, and the entry it was may be anything.
    const bool isFolder = entry->hasFlag(VX_ITEM_FLAG_FOLDER) || storedName.endsWith(L'/');
    if (isFolder && entry->getSize() != 0) {
        vxCheckAbort(m_progress.result(entry, VX_PROGRESS_INVALID_ITEM_NAME, storedName, VX_E_ZIP_CENTRAL_HEADER));
        ++m_refusedCount;
        return;
    }
    const std::optional<VXArchiveItem*> placed = vxZipAddEntry(*m_reader.m_pRootFolder, *entry, m_progress, &m_filing);
    if (!placed) {
        // Such an entry has its place before the others all the same: its header is no part of a stub.
        if (vxZipNamesTheTop(*entry))
            m_firstUnfiled = std::min(m_firstUnfiled, positionOf(entry));
        ++m_refusedCount;
        return;
    }
    VX_RAISE_IF(!*placed, VX_E_ARCHIVE_DUPLICATE_ITEM);
    m_entries.push_back(entry);
    vxCheckAbort(m_progress.step(*placed, VX_PROGRESS_DIR_LOAD, storedName, readCount(), m_end.getItemCount()));
}

/// Only the first record can name the signer: a digest that began later would leave entries out.
void ZipDirectoryLoader::hashRecord(VXBytes record)
{
    if (m_bytesRead == 0 && ZipDS::isUsableDigest(m_signatures.getAlgID()))
        m_signedHash = vxCreateHash(m_reader.getSession(), m_signatures.getAlgID());
    for (VXHash* hash : {m_storedHash.get(), m_signedHash.get()}) {
        if (hash)
            hash->calculate(record.data(), record.size());
    }
    m_bytesRead += record.size();
}

void ZipDirectoryLoader::checkEnd(std::optional<VXUINT32> nextSignature) const
{
    const VXUINT64 count = readCount();
    const VXUINT64 expected = m_end.getItemCount();
    const VXUINT64 size = m_end.isDirectoryCoded() ? m_end.getNormalSize() : m_end.getDirectorySize();

    // After a search, an early end means that it was the first header that was damaged.
    const bool endsProperly = isEndRecord(nextSignature) && (m_adjust == 0 || m_bytesRead >= size);
    const bool allThere = count == expected || (count > expected && m_bytesRead >= size);
    VX_RAISE_IF(!endsProperly && !allThere, VX_E_ZIP_CENTRAL_HEADER);
}

void ZipDirectoryLoader::checkStoredHash()
{
    if (!m_storedHash)
        return;
    VXBuffer value;
    m_storedHash->getHashValue(value);
    VX_RAISE_IF(!std::ranges::equal(value, m_end.getHash()), VX_E_ZIP_CENTRAL_HEADER);
}

void ZipDirectoryLoader::loadAltStreams()
{
    for (const ZipArchiveItemPtr& entry : m_entries) {
        VXString baseName;
        VXString streamName;
        VX_ALT_STREAM_TYPE type{};
        if (!entry->hasGeneralFlags(ZIP_FLAG_ALT_STREAM) ||
            entry->hasFlag(VX_ITEM_FLAG_FOLDER | VX_ITEM_FLAG_HAS_ALT_STREAMS) ||
            !vxAltStreamParseName(entry->getName(), baseName, type, streamName))
            continue;

        auto* folder = vx_qi<ArchiveFolder>(entry->getParentFolder());
        auto* base =
            vx_qi<ZipArchiveItem>(folder->findItemType(baseName, VX_ITEM_FILES_AND_FOLDERS | VX_FIND_NO_LINKS));
        if (!base || base->findItem(streamName.c_str(), VX_ITEM_FILES_AND_FOLDERS))
            continue;
        folder->removeItem(entry);
        entry->setName(streamName);
        base->addAltStream(entry, type);
    }
}

void ZipDirectoryLoader::finish(VXDate date)
{
    if (m_signatures.hasStatus(ZipDS::STATUS_SIGNED))
        verifySignature(date);
    m_reader.reportVXAVStatus(m_context);
    findMovedEntries();

    // In the order of their data, so that each segment is visited once.
    if (!std::ranges::is_sorted(m_entries, {}, positionOf))
        std::ranges::sort(m_entries, {}, positionOf);
    const VXUINT64 stub = stubSize();
    m_reader.m_pRootFolder->setSfxSize(stub);
    if (auto* volumes = vx_qi<ZipMultiStream>(m_reader.getSourceStream()))
        volumes->setSFX(stub != 0);
    m_reader.resolveLinksAndTimes(m_entries);
}

/// Where the directory has moved, each entry is looked for where it would have moved with it, as data put in front
/// of the archive moves it, and where the entry before it was found, as bytes put in before the directory leave it.
/// Bytes lost or put in at several places move the entries between by part of the distance, where they are looked
/// for between the two.
void ZipDirectoryLoader::findMovedEntries()
{
    VXUINT64 moved = 0;
    if (m_shift != 0) {
        std::vector<ZipArchiveItemPtr> local;
        std::ranges::copy_if(m_entries, std::back_inserter(local),
                             [](const ZipArchiveItemPtr& entry) { return positionOf(entry).first == 0; });
        std::ranges::sort(local, {}, positionOf);
        std::vector<VXINT64> places(local.size());
        VXINT64 current = 0; // How far the last entry found had moved.
        std::optional<std::size_t> lastFound;
        VXUINT64 searchBudget = kSearchBudget;
        const auto recordedAt = [&](std::size_t index) { return positionOf(local[index]).second - m_adjust; };
        // The header and the first of the data written twice put a copy where the entry was, and move all behind
        // by as many bytes, which the next entry found, or the directory, tells. The copy holds the entry's header in
        // what would be its own header or data, which an entry's never do.
        const auto passCopy = [&](VXINT64 later) {
            if (lastFound && later != current &&
                isCopyInFront(*local[*lastFound], recordedAt(*lastFound) + current, recordedAt(*lastFound) + later))
                places[*lastFound] = later;
        };
        for (std::size_t index = 0; index < local.size(); ++index) {
            const auto place = findLocalHeader(*local[index], recordedAt(index), current, searchBudget);
            if (place)
                passCopy(*place);
            places[index] = place.value_or(0);
            current = place.value_or(current);
            lastFound = place ? std::optional(index) : lastFound;
        }
        passCopy(m_shift);
        for (std::size_t index = 0; index < local.size(); ++index) {
            local[index]->setStreamPosition(recordedAt(index) + static_cast<VXUINT64>(places[index]), 0,
                                            VX_ITEM_POSITION_DATA);
            moved += places[index] != 0;
        }
    }
    reportLayout(moved);
}

/// How far from `recorded` the entry's local header is: where the one before had moved, where the directory has,
/// or between the two.
std::optional<VXINT64> ZipDirectoryLoader::findLocalHeader(const ZipArchiveItem& entry, VXUINT64 recorded,
                                                           VXINT64 current, VXUINT64& searchBudget)
{
    const auto at = [recorded](VXINT64 shift) { return recorded + static_cast<VXUINT64>(shift); };
    for (const VXINT64 shift : {current, m_shift, VXINT64{0}}) {
        if (holdsLocalHeader(entry, at(shift)))
            return shift;
    }
    const auto [low, high] = std::minmax(current, m_shift);
    const VXUINT64 span = static_cast<VXUINT64>(high - low);
    if (span <= 1 || span > searchBudget || static_cast<VXINT64>(at(low)) < 0)
        return std::nullopt;
    searchBudget -= span;
    VXBuffer bytes;
    std::ignore = vxZipReadInto(bytes, m_reader.positionedSource(at(low), 0), span + ZIP_SIG_SIZE);
    for (std::size_t index = 1; index + ZIP_SIG_SIZE <= bytes.size() && index < span; ++index) {
        if (bytes[index] == ZIP_SIG_FIRST_BYTE && ByteReader(bytes.bytes().subspan(index)).startsWith(ZIP_LOCAL_SIG) &&
            holdsLocalHeader(entry, at(low) + index))
            return low + static_cast<VXINT64>(index);
    }
    return std::nullopt;
}

bool ZipDirectoryLoader::holdsLocalHeader(const ZipArchiveItem& entry, VXUINT64 offset)
{
    if (static_cast<VXINT64>(offset) < 0)
        return false;
    try {
        const ZipArchiveItemPtr local = ZipArchiveItem::create();
        local->readLocalHeader(m_reader.positionedSource(offset, 0), 0, VX_CP_OEM);
        return entry.agreesWith(*local);
    } catch (const VXException&) {
        return false;
    }
}

/// Whether the header at `offset`, which agrees with the entry, lies in front of another at `later` that agrees with it
/// too, and holds it in what would be its header or data.
bool ZipDirectoryLoader::isCopyInFront(const ZipArchiveItem& entry, VXUINT64 offset, VXUINT64 later)
{
    if (later <= offset || static_cast<VXINT64>(offset) < 0)
        return false;
    try {
        const ZipArchiveItemPtr local = ZipArchiveItem::create();
        const VXStreamPtr source = m_reader.positionedSource(offset, 0);
        local->readLocalHeader(source, 0, VX_CP_OEM);
        const VXUINT64 data = source->tell();
        return (later < data || later - data < entry.getCompressSize()) && holdsLocalHeader(entry, later);
    } catch (const VXException&) {
        return false;
    }
}

void ZipDirectoryLoader::reportLayout(VXUINT64 movedEntries)
{
    if (auto remark = describeLayout(movedEntries); !remark.first.empty())
        m_remarks.emplace_back(remark.first.c_str(), remark.second);
}

/// Empty where the archive is where its end records say.
std::pair<std::wstring, VXUINT32> ZipDirectoryLoader::describeLayout(VXUINT64 movedEntries) const
{
    // A rewrite from records that may be those of an archive stored in an entry would lose the entries around it,
    // and so the remark that stops it comes first.
    if (m_end.passedOverStoredRecords())
        return {L"end records behind these lie in the data of an entry, and these may not be its own",
                VX_E_COMPRESS_TRAILING_DATA};
    if (m_shift != 0)
        return {vxZipShiftRemark(m_shift, movedEntries, m_entries.size()), VX_E_ZIP_CENTRAL_END};
    if (m_end.getBeliedSegment() != 0)
        return {L"its end record names it part " + std::to_wstring(VXUINT64{m_end.getBeliedSegment()} + 1) +
                    L" of a set, and it holds the whole archive",
                VX_E_ZIP_CENTRAL_END};
    if (m_sizeBelied && m_bytesRead == m_end.getDirectorySize()) {
        const VXUINT64 directoryEnd = m_end.getDirectoryOffset() + m_bytesRead;
        const VXUINT64 record = m_end.getRecordOffset();
        return {record > directoryEnd ? std::to_wstring(record - directoryEnd) +
                                            L" bytes between its central directory and its end record"
                                      : L"its central directory and its end record overlap",
                VX_E_ZIP_CENTRAL_END};
    }
    if (m_sizeBelied)
        return {L"its end record gives its central directory " + std::to_wstring(m_end.getDirectorySize()) +
                    L" bytes, its headers take " + std::to_wstring(m_bytesRead),
                VX_E_ZIP_CENTRAL_END};
    // Bytes such as a line end that a mailer added, or a writer's padding, mean nothing and a rewrite drops them; those
    // of another archive it would lose, and so they stop it.
    if (m_end.trailingHoldsRecords())
        return {std::to_wstring(m_end.getTrailingSize()) + L" bytes after its end record", VX_E_COMPRESS_TRAILING_DATA};
    if (m_end.getMissingCommentSize() != 0)
        return {vxZipCommentRemark(m_end.getMissingCommentSize()), VX_E_ZIP_CENTRAL_END};
    if (m_signatures.hasStatus(ZipDS::STATUS_SIGNED))
        return {};
    return {vxZipCountRemark(readCount(), m_end.getItemCount()), VX_E_ZIP_CENTRAL_END};
}

VXUINT64 ZipDirectoryLoader::stubSize() const
{
    auto [segment, size] = std::min(
        m_entries.empty() ? std::pair(0U, m_end.getDirectoryOffset()) : positionOf(m_entries.front()), m_firstUnfiled);
    if (segment == 0)
        return size > ZIP_SIG_SIZE ? size : 0; // A set's marker is no stub.
    for (VXUINT32 earlier = 0; earlier < std::min(segment, m_end.getSegment()); ++earlier)
        size += m_reader.getSourceStream()->seek(0, VX_SEEK_DIR_END, earlier);
    return size;
}

void ZipDirectoryLoader::verifySignature(VXDate date)
{
    // The signature of a coded directory follows it in the clear.
    if (m_end.isDirectoryCoded()) {
        m_directory = m_reader.openStoredDirectory();
        m_directory->skip(m_end.getCompressSize());
    }
    m_directory->peekSignature();
    m_signatures.verifyCentralDS(m_reader, *m_directory, m_signedHash, date);
}
