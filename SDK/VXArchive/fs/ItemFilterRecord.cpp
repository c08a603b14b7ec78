// The saved form of an item filter.

#include "fs/ItemFilter.h"

#include "core/OptionBlob.h"

namespace {

// Raise this whenever the layout changes: load() reads the fields by position alone, in the order
// in which save() writes them.
constexpr VXUINT16 kRecordVersion = 1;
// Version, usage and flags take 2 + 4 + 4 bytes, the two list lengths 2 + 2, the type masks 4 + 4
// and the size limits 8 + 8, which makes 38. The other 96 are three sets of date limits at 32
// bytes each, so a field added to save() must be counted here too.
constexpr VXUINT32 kSizeWithoutPatterns = 134;
constexpr size_t kCharacterSize = sizeof(VXUINT32);

size_t areaSize(const PatternList& list)
{
    return list.characters().size() * kCharacterSize;
}

void saveList(ByteWriter& record, const PatternList& list)
{
    // The length field has 16 bits, so a list can hold at most 16383 characters with its zeros
    // (65532 bytes). A longer one raises, since a cut length would make load() take pattern text
    // for the fields that follow.
    VX_RAISE_IF(areaSize(list) > VXUINT16_MAX, VX_E_INVALID_PARAMETER);
    record.u16le(static_cast<VXUINT16>(areaSize(list)));
    // Characters go out high byte first, unlike the numbers around them; loadList() reads them the
    // same way.
    for (const wchar_t character : list.characters())
        record.u32be(static_cast<VXUINT32>(character));
}

VXDate loadDate(ByteReader& record)
{
    return VXDate(_FILETIME::fromTicks(record.u64le()));
}

VXDateSpan loadSpan(ByteReader& record)
{
    return VXDateSpan(static_cast<VXINT64>(record.u64le()));
}

} // namespace

VXUINT32 ItemFilter::sizeMax(VXUINT32) const
{
    return static_cast<VXUINT32>(kSizeWithoutPatterns + areaSize(m_include) + areaSize(m_exclude));
}

VXUINT32 ItemFilter::save(void* data, VXUINT32 size, VXUINT32) const
{
    VXBuffer bytes;
    ByteWriter record(bytes);
    record.u16le(kRecordVersion).u32le(m_usage).u32le(m_flags);
    saveList(record, m_include);
    saveList(record, m_exclude);
    record.u32le(m_includeTypes).u32le(m_excludeTypes).u64le(m_minSize).u64le(m_maxSize);
    for (const DateLimits& limits : m_dates)
        record.u64le(limits.earliest.getFileTime().ticks()).u64le(limits.latest.getFileTime().ticks());
    for (const DateLimits& limits : m_dates)
        record.u64le(limits.newer.getTotalSeconds()).u64le(limits.older.getTotalSeconds());
    return vxDeliverBlob(bytes, data, size);
}

VXUINT32 ItemFilter::load(const void* data, VXUINT32 size, VXUINT32)
{
    ByteReader record = vxOpenBlob(data, size);
    // Comes before the version test, so a record of another version leaves the filter reset
    // instead of with its former criteria.
    reset();
    if (record.u16le() != kRecordVersion)
        return static_cast<VXUINT32>(record.position());

    m_usage = record.u32le();
    m_flags = record.u32le();
    m_include = loadList(record);
    m_exclude = loadList(record);
    m_includeTypes = record.u32le();
    m_excludeTypes = record.u32le();
    m_minSize = record.u64le();
    m_maxSize = record.u64le();
    for (DateLimits& limits : m_dates) {
        limits.earliest = loadDate(record);
        limits.latest = loadDate(record);
    }
    for (DateLimits& limits : m_dates) {
        limits.newer = loadSpan(record);
        limits.older = loadSpan(record);
    }
    return static_cast<VXUINT32>(record.position());
}

PatternList ItemFilter::loadList(ByteReader& record) const
{
    std::wstring multiString;
    // A tail shorter than one character is dropped: an area of 6 bytes gives one character.
    for (ByteReader area = record.sub(record.u16le()); area.remaining() >= kCharacterSize;)
        multiString += static_cast<wchar_t>(area.u32be());
    // Together with the string's own terminator this ends the list, even when the area does not.
    multiString += L'\0';
    return makeList(multiString.c_str());
}
