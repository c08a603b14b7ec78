/*
 * Drives one archive object of the 7-Zip library. `open` creates the object for the wanted type,
 * limits it to one thread and lets it read the archive; after that `entryCount` and `getEntry` can
 * list the entries and `extract` can decode them. Opening and extracting go through
 * `m_adapter.run`, so what the callbacks raise comes out of these methods. Listing asks the object
 * directly, and `Properties` turns its variants into plain values.
 */
#include "formats/sevenzip/SevenZipHandler.h"

#include "core/ScopeExit.h"
#include "formats/readonly/Utf16.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXStat.h>

#include <string>

using namespace sevenzip;

namespace {

/// Among the attributes: their high half is a UNIX mode.
constexpr VXUINT32 kHasUnixMode = 0x8000;
/// The parent of an entry that stands at the top.
constexpr VXUINT32 kNoParent = VXUINT32_MAX;

// Any type that is not one of the three disc images is opened as 7z.
const Guid& classOf(VX_ARCHIVE_TYPE type)
{
    switch (type) {
    case VX_ARCHIVE_TYPE_HIGH_SIERRA:
        return CLSID_CFormatHFS;
    case VX_ARCHIVE_TYPE_ISO:
        return CLSID_CFormatISO;
    case VX_ARCHIVE_TYPE_UDF:
        return CLSID_CFormatUDF;
    default:
        return CLSID_CFormat7z;
    }
}

/// The properties of one entry. One that is missing, or has another type than expected, gives nothing.
struct Properties {
    // `convert` must return a value that owns its data: the result is built first, and then
    // `clear` frees the variant along with any text in it. A variant that was left empty matches
    // none of the types asked for.
    template <class Convert>
    auto get(Property property, PropVariant::Type type, Convert convert) const
    {
        PropVariant value;
        const ScopeExit clear([&] { library.variantClear(&value); });
        archive.GetProperty(index, property, &value);
        return value.type == type ? std::optional(convert(value)) : std::nullopt;
    }

    bool flag(Property property) const
    {
        // Compared with zero because a true variant is stored as -1, not 1.
        return get(property, PropVariant::kBoolean, [](auto& value) { return value.boolean != 0; }).value_or(false);
    }

    std::optional<VXUINT32> word(Property property) const
    {
        return get(property, PropVariant::kUInt32, [](auto& value) { return value.uint32; });
    }

    VXUINT64 size(Property property) const
    {
        return get(property, PropVariant::kUInt64, [](auto& value) { return value.uint64; }).value_or(0);
    }

    /// The null file time stands for none.
    std::optional<VXDate> date(Property property) const
    {
        const auto convert = [](auto& value) { return _FILETIME{value.lowAndHigh[0], value.lowAndHigh[1]}; };
        const std::optional<_FILETIME> time = get(property, PropVariant::kFileTime, convert);
        return time && time->ticks() != 0 ? std::optional(VXDate(*time)) : std::nullopt;
    }

    /// Whole: a path cut short would name another file.
    std::optional<VXString> text(Property property) const
    {
        return get(property, PropVariant::kText, [](auto& value) { return vxFromUtf16(vxView(value.text)); });
    }

    /// The library gives no path longer than it expects any to be, while the headers may hold one of any length.
    std::optional<VXString> path() const
    {
        auto path = text(Property::path);
        return path ? path : storedPath();
    }

    /// The path as the headers store it. An entry under a folder entry is stored by its own name alone, which is no
    /// path.
    std::optional<VXString> storedPath() const
    {
        void* found = nullptr;
        if (archive.QueryInterface(IArchiveGetRawProps::kId, &found) != Status::ok || !found)
            return std::nullopt;
        auto& raw = *static_cast<IArchiveGetRawProps*>(found);
        // The query handed over a reference, which has to be given back on each of the returns
        // below.
        const ScopeExit release([&] { raw.Release(); });
        VXUINT32 parent = 0;
        VXUINT32 parentType = 0;
        const void* data = nullptr;
        VXUINT32 size = 0;
        VXUINT32 type = 0;
        if (raw.GetParent(index, &parent, &parentType) != Status::ok || parent != kNoParent ||
            raw.GetRawProp(index, Property::path, &data, &size, &type) != Status::ok || !data ||
            type != IArchiveGetRawProps::kUtf16WithZero)
            return std::nullopt;
        std::wstring units;
        // Ends at the zero or when less than a whole unit is left, so a missing zero or an odd
        // last byte does no harm. The bytes 61 00 62 00 00 00 give "ab".
        for (ByteReader stored(vxBytes(data, size)); stored.remaining() >= sizeof(VXUINT16);) {
            const VXUINT16 unit = stored.u16le();
            if (unit == 0)
                break;
            units += static_cast<wchar_t>(unit);
        }
        // A stored path that holds only the zero counts as none.
        return units.empty() ? std::nullopt : std::optional(vxFromUtf16(units));
    }

    VXUINT32 attributes() const
    {
        const VXUINT32 stored = word(Property::attributes).value_or(0);
        // With the mark set, the mode is already in the high half and only the mark is taken off:
        // 0x81A48020 becomes 0x81A40020. Otherwise the Windows bits are kept and the mode comes
        // from its own property, with 0 if there is none.
        if (stored & kHasUnixMode)
            return stored & ~kHasUnixMode;
        return (stored & VX_ATTR_WINDOWS_MASK) | vxAttributesOfMode(word(Property::posixMode).value_or(0));
    }

    const SevenZipLibrary& library;
    IInArchive& archive;
    VXUINT32 index;
};

/// The library's decoder that shares a stream out among threads can crash on damaged data, now and then.
void decodeOnOneThread(IInArchive& archive)
{
    // An archive object that does not offer this interface keeps its own settings.
    void* found = nullptr;
    if (archive.QueryInterface(ISetProperties::kId, &found) != Status::ok || !found)
        return;
    auto& settings = *static_cast<ISetProperties*>(found);
    // Names and values are parallel arrays, here with one element each.
    const wchar_t* const names[] = {L"mt"};
    PropVariant threads;
    threads.type = PropVariant::kUInt32;
    threads.uint32 = 1;
    settings.SetProperties(names, &threads, 1);
    settings.Release();
}

} // namespace

SevenZipHandler::~SevenZipHandler()
{
    // Null if `open` was not called or could not create the object. The release happens while
    // `m_adapter` still exists, since members are destroyed only after this body.
    if (m_archive)
        m_archive->Release();
}

Status SevenZipHandler::open(VX_ARCHIVE_TYPE type, SevenZipCallbacks& callbacks)
{
    void* created = nullptr;
    // Answers `fail` and not `no`, because nothing has been learnt about the data yet.
    if (m_library.createObject(&classOf(type), &IInArchive::kId, &created) != Status::ok || !created)
        return Status::fail;
    m_archive = static_cast<IInArchive*>(created);
    // Comes before `Open`, so that the limit also holds for whatever the library decodes while
    // opening, such as packed headers.
    decodeOnOneThread(*m_archive);
    // The adapter serves both as the stream and as the open callback, and the library can query it
    // for the password interface.
    return m_adapter.run(callbacks, [&] { return m_archive->Open(&m_adapter, nullptr, &m_adapter); });
}

VXUINT32 SevenZipHandler::entryCount() const
{
    VXUINT32 count = 0;
    VX_RAISE_IF(m_archive->GetNumberOfItems(&count) != Status::ok, VX_E_7Z_ERROR);
    return count;
}

SevenZipEntry SevenZipHandler::getEntry(VXUINT32 index) const
{
    const Properties properties{m_library, *m_archive, index};
    // An entry may have its checksum under either property; `crc` goes first, and with neither the
    // entry has none.
    const std::optional<VXUINT32> crc = properties.word(Property::crc);
    return SevenZipEntry{
        .path = properties.path().value_or(VXString()),
        .isFolder = properties.flag(Property::isFolder),
        .isEncrypted = properties.flag(Property::encrypted),
        .isAnti = properties.flag(Property::isAnti),
        .attributes = properties.attributes(),
        .size = properties.size(Property::size),
        .packedSize = properties.size(Property::packedSize),
        .modifyDate = properties.date(Property::modifyTime),
        .checkSum = crc ? crc : properties.word(Property::checksum),
        .methods = properties.text(Property::method).value_or(VXString()),
    };
}

void SevenZipHandler::extract(std::optional<VXUINT32> index, SevenZipCallbacks& callbacks)
{
    const Status status = m_adapter.run(callbacks, [&] {
        // `index` is this function's own copy and lives until the call returns, so its address can
        // be passed as a list of one. For all entries the list is null and the count is
        // `kAllItems`.
        return m_archive->Extract(index ? &*index : nullptr, index ? 1 : IInArchive::kAllItems, false, &m_adapter);
    });
    // Reached only if no callback and no stream raised anything, as `run` would have thrown that.
    // A damaged entry is reported through `endEntry` instead.
    VX_RAISE_IF(status != Status::ok, VX_E_7Z_ERROR);
}
