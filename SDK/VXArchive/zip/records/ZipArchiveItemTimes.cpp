// ZipArchiveItem: the extra records for exact times, owners, device numbers and link targets.

#include "zip/records/ZipArchiveItem.h"
#include "zip/records/ZipExtraField.h"
#include "zip/records/ZipRecordIO.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXCompressStream.h>
#include <Arcavel/VXSHLink.h>
#include <Arcavel/VXStreamFactory.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <tuple>

namespace {

// Moves dates, owners, device numbers and link targets between a VXStat and the entry's extra
// records. Reading works in layers: the header's date comes first, the Unix record replaces it,
// and the NTFS record has the last word on dates. Writing replaces the times or the Unix record as
// a whole, so a caller must pass in whatever is to survive. resolveInfoZIPUnix turns Info-ZIP
// records, and a symbolic link's target kept as entry data, into these records; getLinkInfo finds
// such a target only after that.
struct DateField {
    VX_DATE_TYPE type;
    VXUINT16 usage;
};

/// The order in which the NTFS and the Info-ZIP record list their times.
constexpr DateField kDates[] = {{VX_DATE_MODIFY, VX_STAT_MODIFY_DATE},
                                {VX_DATE_ACCESS, VX_STAT_ACCESS_DATE},
                                {VX_DATE_CREATE, VX_STAT_CREATE_DATE}};

// The NTFS record starts with 4 reserved bytes. Tagged parts follow in the same id and size layout
// as extra records, so the same functions read and add them.
constexpr VXUINT32 kNtfsReservedSize = 4;
constexpr VXUINT16 kNtfsTimesTag = 1;
constexpr std::size_t kNtfsTimesSize = std::size(kDates) * sizeof(VXUINT64);

constexpr std::size_t kUnixTimesSize = 2 * sizeof(VXUINT32);
constexpr std::size_t kUnixOwnerSize = 2 * sizeof(VXUINT16);
constexpr std::size_t kUnixDeviceSize = 2 * sizeof(VXUINT32);
constexpr VXUINT16 kNobody = 65534;
constexpr VXBYTE kOwnerRecordVersion = 1;
constexpr VXUINT16 kOwnerFields = VX_STAT_USER_ID | VX_STAT_GROUP_ID;
constexpr VXUINT16 kUnixFields =
    VX_STAT_ACCESS_DATE | VX_STAT_MODIFY_DATE | kOwnerFields | VX_STAT_DEVICE | VX_STAT_LINK_NAME;

bool isDevice(VXUINT32 mode)
{
    return S_ISCHR(mode) || S_ISBLK(mode);
}

bool isInfoZipRecord(const ZipExtraRecord& record)
{
    return record.id == ZIP_EXTRA_INFOZIP_TIMES || record.id == ZIP_EXTRA_INFOZIP_UNIX1 ||
           record.id == ZIP_EXTRA_INFOZIP_UNIX2;
}

VXDate markedDate(const VXStat& stat, VX_DATE_TYPE type)
{
    VXDate date;
    stat.getDate(date, type);
    return date;
}

/// The Unix record's times are unsigned: it cannot hold a file's date before 1970.
bool isBeforeUnixRecord(const VXStat& stat)
{
    return (stat.has(VX_STAT_MODIFY_DATE) && markedDate(stat, VX_DATE_MODIFY).getStdTime64() < 0) ||
           (stat.has(VX_STAT_ACCESS_DATE) && markedDate(stat, VX_DATE_ACCESS).getStdTime64() < 0);
}

VXUINT32 unixTime(VXDate date, VXDate fallback)
{
    // An empty date takes the fallback, and the result is clamped to the field: -5 becomes 0, and
    // 5000000000 becomes 4294967295 instead of wrapping round.
    return std::clamp<VXINT64>((date.isEmpty() ? fallback : date).getStdTime64(), 0, VXUINT32_MAX);
}

/// Cutting an id to 16 bits could make it root's.
VXUINT16 shortId(VXUINT32 id)
{
    return id > VXUINT16_MAX ? kNobody : id;
}

// An id stands behind a byte with its size: 04 E8 03 00 00 is 1000. One that is cut short, or has
// a size other than 2 or 4, gives nullopt. The reader still moves past it, so a group behind an
// odd user id can be read.
std::optional<VXUINT32> readSizedId(ByteReader& record)
{
    const std::size_t size = record.atEnd() ? 0 : record.u8();
    ByteReader id = record.sub(std::min(size, record.remaining()));
    if (id.remaining() != size)
        return std::nullopt;
    if (size == sizeof(VXUINT16))
        return id.u16le();
    return size == sizeof(VXUINT32) ? std::optional(id.u32le()) : std::nullopt;
}

void readInfoZipTimes(VXBytes extra, VXStat& stat)
{
    ByteReader record(vxGetExtraFieldData(ZIP_EXTRA_INFOZIP_TIMES, extra).value_or(VXBytes()));
    // Bit 0 stands for the modify, bit 1 for the access and bit 2 for the create date, and a time
    // is stored only where its bit is set: with flags 5, the second time is the create date.
    unsigned present = record.atEnd() ? 0 : record.u8();
    for (const DateField& field : kDates) {
        // Info-ZIP's central copy repeats the flags of the local one but holds just the modify
        // date, so a set bit does not prove that a time follows.
        if ((present & 1) && record.remaining() >= sizeof(VXUINT32)) {
            if (const VXDate date(VXUINT64{record.u32le()}); !date.isEmpty())
                stat.setDate(date, field.type);
        }
        present >>= 1;
    }
}

void readInfoZipOwner(VXBytes extra, VXStat& stat)
{
    VXBytes ids = vxGetExtraFieldData(ZIP_EXTRA_INFOZIP_UNIX2, extra).value_or(VXBytes());
    // This record has its ids behind two times, and it wins over the other one, which starts with
    // them. If it is too short, the owner stays unknown.
    if (const auto first = vxGetExtraFieldData(ZIP_EXTRA_INFOZIP_UNIX1, extra))
        ids = first->subspan(std::min(kUnixTimesSize, first->size()));
    if (ids.size() < kUnixOwnerSize)
        return;
    ByteReader owner(ids);
    stat.setUserID(owner.u16le());
    stat.setGroupID(owner.u16le());
}

/// What cannot be read is not known, but the user's wish to stop is.
template <class Work>
void attempt(Work work)
{
    try {
        work();
    } catch (const VXException& failure) {
        if (failure.getStatus() == VX_E_ABORT)
            throw;
    }
}

} // namespace

VXDate ZipArchiveItem::getDate(VX_DATE_TYPE type) const
{
    VXStat stat(nullptr, VX_STAT_NONE);
    stat.setModifyDate(m_date);
    // Each read overwrites what came before: NTFS times win over the Unix record's seconds, and
    // those over the header's date.
    readUnixRecord(VX_STAT_DATES, stat);
    getExtraNTFS(VX_STAT_DATES, stat);
    return markedDate(stat, type);
}

void ZipArchiveItem::fillDates(VXUINT32 wanted, VXUINT16 what, VXStat& stat) const
{
    if ((wanted & VX_STAT_MODIFY_DATE) || (what & VX_ITEM_STAT_DOS_ONLY))
        stat.setModifyDate(m_date);
    if (what & VX_ITEM_STAT_DOS_ONLY)
        return;
    // An entry may have both records, and only one of them knows its owner and its link target.
    getExtraUnix(wanted, stat);
    getExtraNTFS(wanted, stat);

    // The header's date is local time where the archive was made; a whole hour's difference is a time zone's.
    const VXDateSpan shift = stat.getModifyDate() - m_date;
    if (!(what & VX_ITEM_STAT_ALIGN_TIMES) || !stat.has(VX_STAT_MODIFY_DATE) || shift.getTotalHours() == 0)
        return;
    // With an exact modify date of 12:00 and a header date of 14:00, the shift is -2 hours. Taking
    // it away moves each date that is present 2 hours on, so the modify date lands on the header's
    // 14:00. A difference of less than an hour never gets here.
    for (const DateField& field : kDates) {
        if (stat.has(field.usage))
            stat.setDate(markedDate(stat, field.type) - shift, field.type);
    }
}

bool ZipArchiveItem::getExtraNTFS(VXUINT32 wanted, VXStat& stat) const
{
    const auto record = findExtraField(ZIP_EXTRA_NTFS);
    if (!record || record->size() < kNtfsReservedSize)
        return false;
    const auto times = vxGetExtraFieldData(kNtfsTimesTag, record->subspan(kNtfsReservedSize));
    if (!times || times->size() != kNtfsTimesSize)
        return false;

    ByteReader ticks(*times);
    for (const DateField& field : kDates) {
        // Read even when the date is not wanted, since the reader must pass these 8 bytes to reach
        // the next date.
        const VXDate date(_FILETIME::fromTicks(ticks.u64le()));
        if ((wanted & field.usage) && !date.isEmpty())
            stat.setDate(date, field.type);
    }
    return true;
}

void ZipArchiveItem::setExtraNTFS(const VXStat& stat)
{
    if (!(stat.getUsageMask() & VX_STAT_DATES))
        return;
    // A date that stat lacks is written as 0 ticks, even if the old record had it.
    VXBuffer times;
    for (const DateField& field : kDates)
        ByteWriter(times).u64le(stat.has(field.usage) ? markedDate(stat, field.type).getFileTime().ticks() : 0);

    VXBuffer record;
    VXBuffer tags;
    // The reserved bytes and the old tags are copied before delExtraField changes the buffer that
    // old points into.
    if (const auto old = findExtraField(ZIP_EXTRA_NTFS); old && old->size() >= kNtfsReservedSize) {
        record.appendData(old->first(kNtfsReservedSize));
        tags.appendData(old->subspan(kNtfsReservedSize));
    } else {
        ByteWriter(record).zeros(kNtfsReservedSize);
    }

    // Exact times are a luxury: an entry without room for them goes without.
    delExtraField(ZIP_EXTRA_NTFS);
    // The old record is gone by now, so if either call fails the entry has no NTFS record, rather
    // than one with outdated times.
    if (vxAddExtraField(tags, kNtfsTimesTag, times)) {
        record.appendData(tags);
        std::ignore = vxAddExtraField(m_extraData, ZIP_EXTRA_NTFS, record);
    }
}

bool ZipArchiveItem::getExtraUnix(VXUINT32 wanted, VXStat& stat) const
{
    const bool found = readUnixRecord(wanted, stat);
    ByteReader owner(findExtraField(ZIP_EXTRA_INFOZIP_OWNER).value_or(VXBytes()));
    if (owner.atEnd() || owner.u8() != kOwnerRecordVersion)
        return found;
    if (const auto user = readSizedId(owner); user && (wanted & VX_STAT_USER_ID))
        stat.setUserID(*user);
    if (const auto group = readSizedId(owner); group && (wanted & VX_STAT_GROUP_ID))
        stat.setGroupID(*group);
    return true;
}

bool ZipArchiveItem::readUnixRecord(VXUINT32 wanted, VXStat& stat) const
{
    ByteReader record(findExtraField(ZIP_EXTRA_UNIX).value_or(VXBytes()));
    if (record.remaining() < kUnixTimesSize + kUnixOwnerSize)
        return false;
    // The read sits in the initialiser so that it happens whether or not the field is wanted.
    // Behind the test, an unwanted field would not be passed, and the ones after it would be read
    // from the wrong place.
    if (const VXUINT64 seconds = record.u32le(); wanted & VX_STAT_ACCESS_DATE)
        stat.setAccessDate(VXDate(seconds));
    if (const VXUINT64 seconds = record.u32le(); wanted & VX_STAT_MODIFY_DATE)
        stat.setModifyDate(VXDate(seconds));
    if (const VXUINT16 user = record.u16le(); wanted & VX_STAT_USER_ID)
        stat.setUserID(user);
    if (const VXUINT16 group = record.u16le(); wanted & VX_STAT_GROUP_ID)
        stat.setGroupID(group);

    // A record that ends after the ids names no link, hence 0. Otherwise 2 stands for a hard link
    // and 1 for anything else, which is what getLinkInfo tests.
    if (wanted & VX_STAT_LINK_COUNT)
        stat.setLinkCount(record.atEnd() ? 0 : getAttributes() & VX_ATTR_HARD_LINK ? 2 : 1);
    // 8 bytes could be two device numbers or a target of 8 characters; the file type and the hard
    // link attribute decide.
    if (record.remaining() == kUnixDeviceSize && isDevice(fileType()) && !(getAttributes() & VX_ATTR_HARD_LINK)) {
        const VXUINT32 majorNumber = record.u32le();
        stat.setDevice(majorNumber, record.u32le());
        stat.setUsageMask(0, VX_STAT_LINK_COUNT | VX_STAT_LINK_NAME);
    } else if (!record.atEnd()) {
        stat.setLinkName(vxZipDecodeText(record.rest(), VX_CP_ANSI));
    }
    return true;
}

void ZipArchiveItem::setExtraUnix(const VXStat& stat)
{
    writeUnixRecord(stat);
    // Readers take the NTFS record's times over the Unix record's, and only they reach back before 1970.
    if (isBeforeUnixRecord(stat))
        setExtraNTFS(stat);

    // The record with the long ids has the last word, so one that is there must not go stale.
    const bool hasLongId = std::max(stat.getUserID(), stat.getGroupID()) > VXUINT16_MAX;
    if (hasLongId || ((stat.getUsageMask() & kOwnerFields) && findExtraField(ZIP_EXTRA_INFOZIP_OWNER))) {
        VXBuffer owner;
        ByteWriter out(owner);
        out.u8(kOwnerRecordVersion);
        out.u8(sizeof(VXUINT32)).u32le(stat.getUserID()).u8(sizeof(VXUINT32)).u32le(stat.getGroupID());
        addExtraField(ZIP_EXTRA_INFOZIP_OWNER, owner);
    }
}

void ZipArchiveItem::writeUnixRecord(const VXStat& stat)
{
    if (!(stat.getUsageMask() & kUnixFields))
        return;
    VXBuffer record;
    record.reserve(kUnixTimesSize + kUnixOwnerSize + kUnixDeviceSize);
    ByteWriter out(record);
    // The record cannot mark a time as missing, so an empty one takes the entry's own date.
    out.u32le(unixTime(markedDate(stat, VX_DATE_ACCESS), m_date));
    out.u32le(unixTime(markedDate(stat, VX_DATE_MODIFY), m_date));
    out.u16le(shortId(stat.getUserID())).u16le(shortId(stat.getGroupID()));
    // The record has room for one of the two, so a stat with both a target and a device keeps the
    // target.
    if (stat.has(VX_STAT_LINK_NAME) && !stat.getLinkName().isEmpty())
        out.bytes(vxZipEncodeText(stat.getLinkName().view(), VX_CP_ANSI));
    else if (stat.has(VX_STAT_DEVICE) && isDevice(stat.getMode()))
        out.u32le(stat.getMajorDevice()).u32le(stat.getMinorDevice());
    addExtraField(ZIP_EXTRA_UNIX, record);
}

bool ZipArchiveItem::hasInfoZIPUnix() const
{
    for (const ZipExtraRecord& record : ZipExtraRecords(m_extraData)) {
        if (isInfoZipRecord(record))
            return true;
    }
    return false;
}

void ZipArchiveItem::resolveInfoZIPUnix(VXStream* archive)
{
    const bool needTarget = needLinkName();
    if (!needTarget && !hasInfoZIPUnix())
        return;

    VXBuffer local;
    VXString target;
    attempt([&] {
        readLocalExtraData(archive, local);
        if (needTarget)
            target = readLinkTarget(archive, vxGetExtraFieldData(ZIP_EXTRA_ZIP64, local).has_value());
    });
    // Without a target nothing is changed, so needLinkName stays true and a later call can try
    // again.
    if (needTarget && target.isEmpty())
        return;

    VXStat stat(nullptr, VX_STAT_NONE);
    stat.setAttributes(getAttributes());
    readUnixRecord(kUnixFields, stat);
    // The local copy is read after the central one, so where both have a time the local one wins.
    readInfoZipTimes(m_extraData, stat);
    readInfoZipTimes(local, stat);
    readInfoZipOwner(local, stat);
    if (needTarget)
        stat.setLinkName(target);

    attempt([&] {
        // Whatever the record calls do to the flags is undone below, so the conversion alone does
        // not alter the entry's state. The link flag is set after that and stays.
        const VXUINT32 flags = m_flags;
        // Of the two records only NTFS has a create date, and only the Unix one has owner and
        // target. Where both sorts are known, the owner or target wins and the create date is
        // dropped.
        if (stat.has(VX_STAT_CREATE_DATE) && !(stat.getUsageMask() & (kOwnerFields | VX_STAT_LINK_NAME)))
            setExtraNTFS(stat);
        else
            writeUnixRecord(stat);
        // Done only after the new record is written: if that throws, the Info-ZIP records are
        // still there.
        m_extraData = vxCopyExtraField(m_extraData, std::not_fn(isInfoZipRecord));
        m_flags = flags;
        if (needTarget) {
            // Other tools know the target only as the data: a copy as stored keeps them.
            seldom().storedLink = StoredLink{m_size, m_compressSize, m_checkSum, m_compressMethodID, m_generalFlags};
            // storedLink has to be filled before this call, so that it describes the data as they
            // are in the archive.
            dropData();
            setFlags(VX_ITEM_FLAG_LINK, 0);
        }
    });
}

/// `archive` stands at the entry's data. The target is empty when the data are not one, or fail a check that file data
/// would fail: their CRC, the size they expand to, and the descriptor that follows them where the headers say so.
VXString ZipArchiveItem::readLinkTarget(VXStream* archive, bool wideDescriptor) const
{
    // The limits also bound the buffer allocated below. Compressed data get twice the limit, as a
    // short text that does not compress can come out longer than it went in.
    if (isEncrypted() || getSize() > VX_MAX_LINK_TARGET_SIZE || getCompressSize() > 2 * VX_MAX_LINK_TARGET_SIZE)
        return {};
    const VXStreamPtr stored = vxCreateSubStream(archive, getCompressSize());
    VXStreamPtr data = stored;
    if (getCompressMethodID() != VX_COMPRESS_METHOD_STORE)
        data = vxCreateEntryExtractStream(data, {getCompressMethodID(), m_generalFlags, getSize(), getCompressSize()});
    if (!data)
        return {};

    // Not every expander can be read from, but all can copy. The byte of room beyond the size shows data that go on.
    VXBuffer target;
    target.resize(getSize() + 1);
    VXUINT64 size = 0;
    data->copyTo(vxCreateMemoryStream(target.data(), target.size()), target.size(), nullptr, &size);
    target.resize(static_cast<std::size_t>(std::min<VXUINT64>(size, getSize())));
    // For a size of 10 the buffer has 11 bytes: data that go on fill the eleventh, the copied size
    // is then 11, and the target is refused. Data that end early fail the same test.
    if (size != getSize() || vxZipCrc32(target) != m_checkSum)
        return {};
    if (hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR)) {
        // The expander may stop before the last stored byte. Copying out the rest leaves the
        // archive at the descriptor.
        stored->copyTo(nullptr);
        const ZipArchiveItemPtr described = create();
        if (described->readDataDescriptor(archive, wideDescriptor) == 0 || described->m_checkSum != m_checkSum ||
            described->getCompressSize() != getCompressSize() || described->getSize() != getSize())
            return {};
    }
    return vxZipDecodeText(target, VX_CP_ANSI);
}

VX_LINK_TYPE ZipArchiveItem::isLink() const
{
    const bool markedHard = vxModeOfAttributes(getAttributes()) != 0 && (getAttributes() & VX_ATTR_HARD_LINK);
    const bool markedSymbolic = S_ISLNK(fileType());
    if (!markedHard && !markedSymbolic)
        return VX_LINK_NONE;

    const bool hasRecord =
        findExtraField(ZIP_EXTRA_UNIX).value_or(VXBytes()).size() > kUnixTimesSize + kUnixOwnerSize ||
        findExtraField(ZIP_EXTRA_INFOZIP_UNIX1) || findExtraField(ZIP_EXTRA_INFOZIP_UNIX2);
    if (markedHard && hasRecord)
        return VX_LINK_HARD;
    // A symbolic link may keep its target as the entry's data, so a size other than 0 is enough
    // for it. A hard link needs a record, and without one is judged by this line alone.
    return markedSymbolic && (hasRecord || getSize() != 0) ? VX_LINK_SYMBOLIC : VX_LINK_NONE;
}

VX_LINK_TYPE ZipArchiveItem::getLinkInfo(VXString& target) const
{
    VXStat stat(nullptr, VX_STAT_NONE);
    // Looks at the Unix record alone, so a symbolic link whose target is still in its data gives
    // VX_LINK_NONE here although isLink reports it.
    readUnixRecord(VX_STAT_LINK_COUNT | VX_STAT_LINK_NAME, stat);
    target = stat.getLinkName();
    if (target.isEmpty())
        return VX_LINK_NONE;
    return stat.getLinkCount() > 1 ? VX_LINK_HARD : VX_LINK_SYMBOLIC;
}

bool ZipArchiveItem::needLinkName() const
{
    return S_ISLNK(fileType()) && !findExtraField(ZIP_EXTRA_UNIX);
}
