#include "zip/read/ZipStreamWalk.h"

#include "engine/ArchiveProgress.h"
#include "engine/ExtractWalk.h"
#include "engine/FileItem.h"
#include "streams/PrefixedStream.h"
#include "zip/read/ZipDataSubStream.h"
#include "zip/read/ZipLayoutRemarks.h"
#include "zip/read/ZipScanStream.h"
#include "zip/read/ZipTree.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXStreamFactory.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr VXUINT32 kReadAheadInMemory = 0x100000;

/// The records that may follow an entry or a central header, the walk's own and those it passes over.
constexpr VXUINT32 kRecordSignatures[] = {
    ZIP_LOCAL_SIG,
    ZIP_CENTRAL_SIG,
    ZIP_NEW_CENTRAL_END_SIG,
    ZIP_CENTRAL_END_SIG,
    ZIP_DATA_DESCRIPTOR_SIG,
    ZIP_CENTRAL_EXTRA_DATA_SIG,
    ZIP_CENTRAL_SIGNATURE_SIG,
    ZIP_EVIDENCE_RECORD_SIG,
    ZIP_NEW_CENTRAL_END_LOCATOR_SIG,
};

/// Whether the bytes begin with a local header's signature in which one byte is wrong.
bool hasDamagedSignature(VXBytes bytes)
{
    if (bytes.size() < ZIP_SIG_SIZE)
        return false;
    const VXUINT32 given = ByteReader(bytes).u32le();
    const VXUINT32 differing = given ^ ZIP_LOCAL_SIG;
    int wrongBytes = 0;
    for (VXUINT32 byte = 0; byte < ZIP_SIG_SIZE; ++byte)
        wrongBytes += ((differing >> (byte * 8)) & 0xFF) != 0 ? 1 : 0;
    return wrongBytes == 1;
}

/// Where the fields that tell an ELF program's size lie, for programs of 32 and of 64 bits.
struct ElfLayout {
    std::size_t tableOffsets; ///< Of the program and section tables, one word each, in the program's width.
    std::size_t segmentSize;  ///< The part of a program table entry up to its size in the file.
};
constexpr ElfLayout kNarrowElf{0x1C, 20};
constexpr ElfLayout kWideElf{0x20, 40};

/// How many bytes a program in the ELF format takes: up to the end of its section table or of its last segment,
/// whichever is later. Nothing where `head` begins no such program, or does not hold the tables that say it.
std::optional<VXUINT64> elfProgramSize(VXBytes head)
{
    constexpr std::string_view kMagic = "\177ELF";
    constexpr std::size_t kClassOffset = 4, kOrderOffset = 5, kHeaderSize = 64;
    constexpr VXBYTE kWide = 2, kLittleEndian = 1;
    // Far beyond any program, and small enough that sums of such values do not wrap.
    constexpr VXUINT64 kLargest = VXUINT64{1} << 48;
    const std::string_view start(reinterpret_cast<const char*>(head.data()), std::min(head.size(), kMagic.size()));
    if (head.size() < kHeaderSize || start != kMagic)
        return std::nullopt;
    const bool wide = head[kClassOffset] == kWide;
    const bool little = head[kOrderOffset] == kLittleEndian;
    const ElfLayout& layout = wide ? kWideElf : kNarrowElf;
    const auto word = [&](ByteReader& bytes) {
        return wide ? bytes.integer<VXUINT64>(little) : VXUINT64{bytes.integer<VXUINT32>(little)};
    };
    ByteReader header(head.subspan(layout.tableOffsets));
    const VXUINT64 programTable = word(header);
    const VXUINT64 sectionTable = word(header);
    // The program's flags and the size of this header come before the tables' entry sizes and counts.
    header.skip(sizeof(VXUINT32) + sizeof(VXUINT16));
    const VXUINT64 programEntrySize = header.integer<VXUINT16>(little);
    const VXUINT64 programCount = header.integer<VXUINT16>(little);
    const VXUINT64 sectionEntrySize = header.integer<VXUINT16>(little);
    const VXUINT64 sectionCount = header.integer<VXUINT16>(little);
    if (programTable > head.size() || programEntrySize < layout.segmentSize ||
        programCount * programEntrySize > head.size() - programTable || sectionTable > kLargest)
        return std::nullopt;
    VXUINT64 size = sectionTable + sectionEntrySize * sectionCount;
    for (VXUINT64 index = 0; index < programCount; ++index) {
        // A segment's type (and, in a wide program, its flags), its offset, two addresses, then its size in the file.
        ByteReader segment(head.subspan(programTable + index * programEntrySize, layout.segmentSize));
        segment.skip(wide ? 2 * sizeof(VXUINT32) : sizeof(VXUINT32));
        const VXUINT64 offset = word(segment);
        segment.skip(wide ? 2 * sizeof(VXUINT64) : 2 * sizeof(VXUINT32));
        const VXUINT64 fileSize = word(segment);
        if (offset > kLargest || fileSize > kLargest)
            return std::nullopt;
        size = std::max(size, offset + fileSize);
    }
    return size;
}

std::pair<VXUINT32, VXUINT64> positionOf(const ZipArchiveItem& entry)
{
    return {entry.getStreamSegment(VX_ITEM_POSITION_DATA), entry.getStreamOffset(VX_ITEM_POSITION_DATA)};
}

} // namespace

ZipStreamWalk::ZipStreamWalk(ZipExtractArchive& reader, VXStream* source, VXArchiveContext* context, VXUINT32 flags)
    : m_reader(reader), m_input(ZipScanStream::create(source)), m_context(context), m_flags(flags)
{}

ZipStreamWalk::~ZipStreamWalk() = default;

VXUINT32 ZipStreamWalk::run(VXExtractCB callback, void* user)
{
    ExtractWalk walk(m_context, callback, user);
    for (auto signature = findFirstRecord(); signature; signature = findNextRecord()) {
        if (signature == ZIP_CENTRAL_SIG) {
            readCentralHeader();
        } else if (signature != ZIP_LOCAL_SIG) {
            readEndRecords(signature == ZIP_NEW_CENTRAL_END_SIG);
            return walk.extractedCount();
        } else if (!extractLocalItem(walk)) {
            return walk.extractedCount();
        }
    }
    vxRaise(VX_E_ZIP_TRUNCATED);
}

/// The code of a self-extractor stub is full of signatures, and its end signature must not end the walk. Input that
/// begins with all but one byte of a local header's signature begins with a damaged header instead, as no stub does.
/// A stub that is a program whose format tells its size is passed over whole, as its code may hold bytes that read
/// as a local header, which would be taken for the first entry.
std::optional<VXUINT32> ZipStreamWalk::findFirstRecord()
{
    if (hasDamagedSignature(m_input->peek(ZIP_SIG_SIZE))) {
        passDamagedEntry();
        return findNextRecord();
    }
    if (const auto program = elfProgramSize(m_input->peek(ZipScanStream::kCapacity)))
        m_input->skip(*program);
    const auto signature = findRecord(ZIP_SIG_SIZE);
    return signature ? signature : m_input->findRecord({ZIP_LOCAL_SIG});
}

/// Reads a local header whose signature is damaged as the header that it was, and passes over the entry's data by
/// what the header says of them: signatures inside them may be those of an archive stored there, whose entries are
/// not this archive's. The directory then names the entry as one that the input did not give, as from a file.
void ZipStreamWalk::passDamagedEntry()
{
    m_input->skip(ZIP_SIG_SIZE);
    m_entry = ZipArchiveItem::create();
    m_entry->readLocalHeader(m_input, ZIP_READ_AFTER_SIGNATURE, VX_CP_OEM);
    VX_RAISE_IF(m_entry->hasGeneralFlags(ZIP_FLAG_ENCRYPT_CENTRAL), VX_E_ZIP_LOCAL_HEADER);
    delimitData();
    finishEntry();
}

/// Past the first record every record follows the one before it. Bytes of no record in between are a damaged header,
/// and passing over them to the next signature would drop an entry without a word. Between the last entry and the
/// directory they may also be a block of the writer's own, as a signing block stands in front of the directory: the
/// walk goes on at the directory, which names each entry that they hid as one the input did not give. Behind a
/// descriptor that ended an entry's data, such a block or padding may also stand between two entries, and the walk
/// goes on at the next record of any kind: the entry ended where it should, and the bytes are no header of its.
std::optional<VXUINT32> ZipStreamWalk::findNextRecord()
{
    const auto next = m_input->peekSignature();
    if (!next || std::ranges::count(kRecordSignatures, *next) > 0)
        return findRecord();
    const auto behind = m_inDirectory ? std::nullopt : findRecord();
    VX_RAISE_IF(behind != ZIP_CENTRAL_SIG && !(behind && m_endedByDescriptor), VX_E_ZIP_LOCAL_HEADER);
    return behind;
}

std::optional<VXUINT32> ZipStreamWalk::findRecord(VXUINT64 limit)
{
    return m_input->findRecord({ZIP_LOCAL_SIG, ZIP_CENTRAL_SIG, ZIP_NEW_CENTRAL_END_SIG, ZIP_CENTRAL_END_SIG}, limit);
}

/// False when the callback ends the walk.
bool ZipStreamWalk::extractLocalItem(ExtractWalk& walk)
{
    m_entry = ZipArchiveItem::create();
    m_entry->setStreamPosition(m_input->tell(), m_input->getSegment(), VX_ITEM_POSITION_DATA);
    m_entry->readLocalHeader(m_input, 0, VX_CP_OEM);
    m_met.emplace(positionOf(*m_entry), m_entry);
    VX_RAISE_IF(m_entry->hasGeneralFlags(ZIP_FLAG_ENCRYPT_CENTRAL), VX_E_ZIP_STREAMING_FNE,
                "genFlags & ZIP_FLAG_ENCRYPT_CENTRAL");
    const bool deferred = m_entry->hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR);
    m_described = false;
    m_endedByDescriptor = false;
    m_delimited.release();
    if (deferred && m_entry->getCompressMethodID() == VX_COMPRESS_METHOD_LZMA) {
        if (!readAheadToDescriptor())
            return true;
    } else {
        delimitData();
    }

    const std::optional<VXArchiveItem*> placed =
        vxZipReplaceEntry(*m_reader.m_pRootFolder, *m_entry, ArchiveProgress(m_context, &m_reader));
    if (!placed) {
        finishEntry();
        return true;
    }
    const VXPtr<VXArchiveItem> item = *placed;
    VX_RAISE_IF(!item, VX_E_ARCHIVE_DUPLICATE_ITEM);

    VXStreamPtr source;
    bool unreadable = false;
    const auto open = [&] {
        source = m_reader.extractStream(m_context, item, m_flags);
        unreadable = !source && !item->hasFlag(VX_ITEM_FLAG_FOLDER);
        VX_RAISE_IF(unreadable, VX_S_SKIP);
    };
    const auto copy = [&](VXStream* target) {
        if (source && vxWantsVerify(m_flags))
            m_reader.extractVerify(m_context, item, source, target);
        else if (source)
            source->copyTo(target);
    };
    if (!walk.offer(item, copy, open))
        return false;

    // A version that is too new may end its data differently.
    VX_RAISE_IF(unreadable && deferred, VX_E_ZIP_STREAMING_UNKNOWN_LENGTH,
                "(error != VX_S_OK) && (genFlags & ZIP_FLAG_DATA_DESCRIPTOR)");
    finishEntry();
    return true;
}

/// The entry's data as they come: up to the descriptor behind them where the header defers their sizes to it.
void ZipStreamWalk::delimitData()
{
    if (m_entry->hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR))
        m_data = m_delimited =
            vxMake<ZipDataSubStream>(m_input, m_entry->hasLocalZip64(), vxZipHoldsPlainData(*m_entry));
    else
        m_data = vxCreateSubStream(m_input, m_entry->getCompressSize());
}

VXStreamPtr ZipStreamWalk::openStoredData(const ZipArchiveItem& entry) const
{
    VX_RAISE_IF(&entry != m_entry || !m_data, VX_E_INVALID_SEQUENCE);
    // A view of its own, which its user may close while the walk still has to read on.
    return vxCreateSubStream(m_data, VX_COPY_ALL);
}

/// No match in LZMA data reaches further back than they are long, so the dictionary that they claim is bounded by the
/// size they expand to, which only the descriptor tells; without it, a claim of gigabytes would be reserved for a few
/// bytes. Data that fit in memory are held until their descriptor has been read. Longer ones are read as they come, as
/// those of any other method, under the dictionary they claim: their size would be known only once the whole of them
/// had been held somewhere, and the temporary folder may be smaller than one entry.
/// False where the descriptor behind them gives another size: the entry is then named as damaged and passed over.
bool ZipStreamWalk::readAheadToDescriptor()
{
    const auto data = vxMake<ZipDataSubStream>(m_input, m_entry->hasLocalZip64());
    // One byte more than is held tells whether the data end within it.
    std::vector<VXBYTE> taken(kReadAheadInMemory + 1);
    std::size_t count = 0;
    for (VXUINT32 read = 1; read != 0 && count < taken.size(); count += read)
        read = data->read(taken.data() + count, static_cast<VXUINT32>(taken.size() - count));
    taken.resize(count);
    if (count == kReadAheadInMemory + 1) {
        // The descriptor is then read where the data end, as for other methods.
        m_data = PrefixedStream::create(std::move(taken), data);
        m_delimited = data;
        return true;
    }
    if (!data->takeDescriptor(*m_entry)) {
        VX_RAISE_IF(!data->contradictsSize(), VX_E_ZIP_TRUNCATED);
        // Its sizes are not known, and without them the dictionary it claims is not bounded: it is passed over.
        reportDamaged(*m_entry);
        return false;
    }
    const VXUINT32 size = std::max<VXUINT32>(static_cast<VXUINT32>(count), 1);
    const VXStreamPtr held = vxCreateMemoryStream(nullptr, size);
    held->write(taken.data(), static_cast<VXUINT32>(count));
    held->seek(0, VX_SEEK_DIR_BEGIN);
    m_data = vxCreateSubStream(held, m_entry->getCompressSize());
    m_described = true;
    return true;
}

void ZipStreamWalk::finishEntry()
{
    if (!m_data)
        return;
    m_data->copyTo(nullptr);
    const bool isWhole =
        m_delimited ? m_delimited->takeDescriptor(*m_entry) : m_data->tell() == m_entry->getCompressSize();
    // A descriptor that gives another size ends data into which bytes were put or out of which they were cut.
    const bool misplaced = !isWhole && m_delimited && m_delimited->contradictsSize();
    VX_RAISE_IF(!isWhole && !misplaced, VX_E_ZIP_TRUNCATED);
    m_endedByDescriptor = isWhole && (m_delimited || m_described);
    if (misplaced)
        reportDamaged(*m_entry);
    m_data.release();
    m_delimited.release();
}

/// As an entry whose headers disagree is named.
void ZipStreamWalk::reportDamaged(const ZipArchiveItem& entry)
{
    m_damageNamed = true;
    vxCheckAbort(ArchiveProgress(m_context, &m_reader)
                     .result(nullptr, VX_PROGRESS_INVALID_ITEM_NAME, entry.getName(), VX_E_ZIP_CENTRAL_HEADER));
}

void ZipStreamWalk::readCentralHeader()
{
    if (!std::exchange(m_inDirectory, true))
        m_directoryStart = m_input->tell();
    const ZipArchiveItemPtr entry = ZipArchiveItem::create();
    entry->readCentralHeader(m_input, 0, VX_CP_OEM);
    ++m_centralCount;
    const ArchiveProgress silent(nullptr, &m_reader);
    // The fuller header takes the place of the local one, which may have had to take another name.
    if (const ZipArchiveItem* local = findLocalEntry(*entry)) {
        ++m_entriesByShift[static_cast<VXINT64>(local->getStreamOffset(VX_ITEM_POSITION_DATA) -
                                                entry->getStreamOffset(VX_ITEM_POSITION_DATA))];
        vxZipTakePlaceOf(*m_reader.m_pRootFolder, *entry, *local, silent);
        return;
    }
    // The entry has gone by under the name of its local header, which a reader of the directory would not have used.
    if (m_met.contains(positionOf(*entry))) {
        reportDamaged(*entry);
        fileUnmet(*entry);
    } else {
        m_unmet.push_back(entry);
    }
}

/// An entry that the input did not give still stands in the tree, where a link may name it, unless a name that the
/// input gave is in its way.
void ZipStreamWalk::fileUnmet(ZipArchiveItem& entry)
{
    if (!vxZipNamesTheTop(entry))
        vxFileItem(*m_reader.m_pRootFolder, &entry, 0, ArchiveProgress(nullptr, &m_reader));
}

/// The entry of the local header that the central one describes: the one where it says, or else one of the same name
/// that no other central header has claimed.
ZipArchiveItem* ZipStreamWalk::findLocalEntry(const ZipArchiveItem& central)
{
    if (const auto at = m_met.find(positionOf(central)); at != m_met.end() && central.agreesWith(*at->second))
        return at->second.get();
    if (!m_metByName) {
        m_metByName.emplace();
        for (const auto& [position, local] : m_met)
            m_metByName->emplace(local->storedNameCheck(), local.get());
    }
    const auto [first, last] = m_metByName->equal_range(central.storedNameCheck());
    const auto found = std::find_if(first, last, [&](const auto& named) { return central.agreesWith(*named.second); });
    if (found == last)
        return nullptr;
    ZipArchiveItem* local = found->second;
    m_metByName->erase(found);
    return local;
}

void ZipStreamWalk::readEndRecords(bool zip64)
{
    ZipCentralDirEnd& end = *m_reader.m_end;
    const VXUINT64 position = m_input->tell();
    const VXUINT32 segment = m_input->getSegment();
    m_input->skip(ZIP_SIG_SIZE);
    end.readStream(m_input, zip64);
    m_reader.setComment(end.getComment());
    m_reader.m_pRootFolder->setSegmentCount(end.getSegment() + 1);
    m_damageNamed = m_damageNamed || !m_unmet.empty();
    reportUnmet();
    // The parts of a split set count their offsets each from its own start.
    if (end.getSegment() == 0 && segment == 0)
        reportLayout(position);
    reportLaterRecords();
}

/// What a reader of the file says of where the records lie, from where the input gave them: `endPosition` is that
/// of the first end record. Where an entry has been named as damaged or as one the input did not give, the damage
/// that moved the records or lost their headers is told already.
void ZipStreamWalk::reportLayout(VXUINT64 endPosition)
{
    const VXUINT32 missing = m_reader.m_end->getMissingCommentSize();
    const std::wstring remark = m_damageNamed ? vxZipCommentRemark(missing) : describeLayout(endPosition);
    if (!remark.empty())
        vxCheckAbort(ArchiveProgress(m_context, &m_reader)
                         .result(nullptr, VX_PROGRESS_ARCHIVE_LAYOUT, remark.c_str(), VX_E_ZIP_CENTRAL_END));
}

std::wstring ZipStreamWalk::describeLayout(VXUINT64 endPosition) const
{
    const ZipCentralDirEnd& end = *m_reader.m_end;
    const VXUINT64 claimed = end.getDirectoryOffset();
    const VXUINT64 start = m_directoryStart.value_or(endPosition);
    // Bytes before the first header that the directory's size counts where its offset says are a header damaged, of
    // which the count tells.
    const bool damagedWithin = start > claimed && claimed + end.getDirectorySize() == endPosition;
    // Some writers to a pipe give no offset where it would need a ZIP64 record.
    const bool unknown = claimed == ZIP_OVERFLOW32;
    const auto shift = static_cast<VXINT64>(damagedWithin || unknown ? 0 : start - claimed);
    const auto moved = m_entriesByShift.find(shift);
    const VXUINT64 movedEntries = moved != m_entriesByShift.end() ? moved->second : 0;
    // Where only the entries behind one moved with the directory, bytes were put into that entry or cut out of it,
    // which names itself as damaged.
    if (shift != 0 && (movedEntries == 0 || movedEntries == m_centralCount))
        return vxZipShiftRemark(shift, movedEntries, m_centralCount);
    if (end.getMissingCommentSize() != 0)
        return vxZipCommentRemark(end.getMissingCommentSize());
    return vxZipCountRemark(m_centralCount, end.getItemCount());
}

/// An archive ends with its end records. Records behind them belong to one around it, in whose entry's data it was
/// stored, or to one written after it, as where entries were appended with a directory of their own: the entries
/// given may not be that archive's, and the run says so, as a reader of the file names the bytes after its end.
void ZipStreamWalk::reportLaterRecords()
{
    // They follow the end record at once, or behind the descriptor of the entry around it; anything further on is no
    // record of theirs, and input that does not end must not be read to its end.
    constexpr VXUINT64 kFurthest = ZIP_SIG_SIZE + vxZipDescriptorSize(true);
    if (!m_input->findRecord({ZIP_LOCAL_SIG, ZIP_CENTRAL_SIG, ZIP_NEW_CENTRAL_END_SIG, ZIP_CENTRAL_END_SIG}, kFurthest))
        return;
    vxCheckAbort(ArchiveProgress(m_context, &m_reader)
                     .result(nullptr, VX_PROGRESS_ARCHIVE_LAYOUT,
                             L"records follow the end record of the entries given, which may be those of an archive "
                             L"stored in an entry; the rest was not read",
                             VX_E_ZIP_CENTRAL_END));
}

/// Every entry that the directory lists and the input did not give is named. Where the end records say that the
/// archive was split and the input holds but its last part, those of the other parts are named as being there.
void ZipStreamWalk::reportUnmet()
{
    const ArchiveProgress progress(m_context, &m_reader);
    const VXUINT32 lastPart = m_reader.m_end->getSegment();
    const auto onOtherPart = [&](const ZipArchiveItemPtr& entry) {
        return lastPart != 0 && m_input->getSegment() != lastPart &&
               entry->getStreamSegment(VX_ITEM_POSITION_DATA) != lastPart;
    };
    if (std::ranges::any_of(m_unmet, onOtherPart)) {
        const std::wstring remark = L"it is the last of " + std::to_wstring(VXUINT64{lastPart} + 1) +
                                    L" parts of a split archive, and holds none of the entries of the others";
        vxCheckAbort(progress.result(nullptr, VX_PROGRESS_ARCHIVE_LAYOUT, remark.c_str(), VX_E_ZIP_CENTRAL_END));
    }
    for (const ZipArchiveItemPtr& entry : std::exchange(m_unmet, {})) {
        if (onOtherPart(entry)) {
            const VXUINT64 part = VXUINT64{entry->getStreamSegment(VX_ITEM_POSITION_DATA)} + 1;
            const VXString remark = entry->getName() + VXString((L" lies on part " + std::to_wstring(part)).c_str());
            vxCheckAbort(progress.result(nullptr, VX_PROGRESS_ARCHIVE_LAYOUT, remark.c_str(), VX_E_ZIP_CENTRAL_HEADER));
        } else {
            vxCheckAbort(
                progress.result(nullptr, VX_PROGRESS_INVALID_ITEM_NAME, entry->getName(), VX_E_ZIP_CENTRAL_HEADER));
        }
        fileUnmet(*entry);
    }
}
