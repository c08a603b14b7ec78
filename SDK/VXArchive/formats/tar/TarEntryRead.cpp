#include "formats/tar/TarBlock.h"
#include "formats/tar/TarEntry.h"

#include <Arcavel/VXException.h>
#include <Arcavel/VXStream.h>

#include <algorithm>
#include <charconv>
#include <map>

#include <sys/stat.h>

namespace {

constexpr VXUINT64 kMaxExtensionSize = 16 << 20;
/// Two zero blocks end an archive, but another may have been appended to it; this many in a row end it for good.
constexpr unsigned kMaxZeroBlocks = 4;

/// Whether pax records describe the entry after them, or every entry after them until others say otherwise.
enum class Scope {
    Entry,
    Archive
};

/// The values that take the place of header fields, by their pax keys: the entry's own, then the archive's.
class Extensions {
public:
    explicit Extensions(TarGlobalValues& globals) : m_globals(globals) {}

    void set(std::string_view key, std::string_view value)
    {
        if (isUsed(key))
            m_values[std::string(key)] = value.substr(0, value.find('\0'));
        m_sparse = m_sparse || key.starts_with(kSparsePrefix);
    }

    /// An empty value takes back what an earlier global record set.
    void setGlobal(std::string_view key, std::string_view value)
    {
        value = value.substr(0, value.find('\0'));
        if (!isUsed(key) || key.starts_with(kSparsePrefix))
            return;
        if (!value.empty())
            m_globals[std::string(key)] = value;
        else if (const auto found = m_globals.find(key); found != m_globals.end())
            m_globals.erase(found);
    }

    /// Each record is "<its own length> <key>=<value>\n". Nothing after a malformed one can be trusted.
    void setFromPaxRecords(std::string_view data, Scope scope)
    {
        m_hasPaxRecords = m_hasPaxRecords || scope == Scope::Entry;
        for (size_t length = 0; !data.empty(); data.remove_prefix(length)) {
            const auto [digitsEnd, error] = std::from_chars(data.data(), data.data() + data.size(), length);
            const size_t digits = digitsEnd - data.data();
            if (error != std::errc() || length > data.size() || length <= digits + 1 || data[digits] != ' ' ||
                data[length - 1] != '\n')
                return;
            const std::string_view assignment = data.substr(digits + 1, length - digits - 2);
            const size_t equals = assignment.find('=');
            if (equals == assignment.npos)
                return;
            if (scope == Scope::Entry)
                set(assignment.substr(0, equals), assignment.substr(equals + 1));
            else
                setGlobal(assignment.substr(0, equals), assignment.substr(equals + 1));
        }
    }

    std::string text(std::string_view key, std::string_view fromHeader) const
    {
        const std::string* value = find(key);
        return value && !value->empty() ? *value : std::string(fromHeader);
    }

    /// Nothing when the value is no number, or beyond 63 bits.
    std::optional<VXUINT64> number(std::string_view key, std::optional<VXUINT64> fromHeader) const
    {
        const std::string digits = text(key, {});
        if (digits.empty())
            return fromHeader;
        VXINT64 value = 0;
        const bool valid = std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc();
        return valid && value >= 0 ? std::optional<VXUINT64>(value) : std::nullopt;
    }

    /// Whole seconds; the fraction is dropped, as GNU tar and bsdtar drop it. The header's when the value is no number.
    std::optional<VXINT64> time(std::optional<VXINT64> fromHeader) const
    {
        const std::string value = text("mtime", {});
        VXINT64 seconds = 0;
        const bool valid = std::from_chars(value.data(), value.data() + value.size(), seconds).ec == std::errc();
        return valid ? std::optional(seconds) : fromHeader;
    }

    bool isSparse() const { return m_sparse; }
    /// Whether the entry has pax records of its own, which the archive's global ones do not count for.
    bool hasPaxRecords() const { return m_hasPaxRecords; }

    static constexpr std::string_view kSparseName = "GNU.sparse.name";

private:
    static constexpr std::string_view kSparsePrefix = "GNU.sparse.";

    /// Any other key would only take up memory.
    static bool isUsed(std::string_view key)
    {
        constexpr std::string_view kUsedKeys[] = {"path",  "linkpath", "size",  "uid",      "gid",
                                                  "uname", "gname",    "mtime", kSparseName};
        return std::ranges::count(kUsedKeys, key) > 0;
    }

    const std::string* find(std::string_view key) const
    {
        const auto own = m_values.find(key);
        if (own != m_values.end())
            return &own->second;
        const auto global = m_globals.find(key);
        return global != m_globals.end() ? &global->second : nullptr;
    }

    std::map<std::string, std::string, std::less<>> m_values;
    TarGlobalValues& m_globals;
    bool m_sparse = false;
    bool m_hasPaxRecords = false;
};

void readBlock(VXStream* stream, TarBlock& block)
{
    const VXUINT32 len = vxReadFully(stream, block.bytes().data(), TAR_BLOCK_SIZE);
    VX_RAISE_IF(len != TAR_BLOCK_SIZE, VX_E_TAR_HEADER);
}

/// False at the end of the archive. After zero blocks, only a whole and sound header goes on: some writers end an
/// archive with one zero block and a block of anything else, and archives written one after another keep their
/// headers sound.
bool readFirstBlock(VXStream* stream, TarBlock& block)
{
    for (unsigned zeroBlocks = 0; zeroBlocks < kMaxZeroBlocks; ++zeroBlocks) {
        VXUINT32 len = 0;
        try {
            len = vxReadFully(stream, block.bytes().data(), TAR_BLOCK_SIZE);
        } catch (const VXException& failure) {
            // A tar without record padding ends right where its compressed data do: what follows those is the
            // container's to tell, and the decompressor tells it again when it is read on.
            if (zeroBlocks == 0 || failure.getStatus() != VX_E_COMPRESS_TRAILING_DATA)
                throw;
            return false;
        }
        if (len == 0 || (len < TAR_BLOCK_SIZE && zeroBlocks > 0))
            return false;
        VX_RAISE_IF(len != TAR_BLOCK_SIZE, VX_E_TAR_HEADER);
        if (!block.isZero())
            return zeroBlocks == 0 || block.hasValidCheckSum();
    }
    return false;
}

/// What a block that comes before an entry's header is, when it is no entry of its own.
enum class Record {
    None,
    LongText,
    Pax,
    GlobalPax,
    Ignored
};

Record recordOf(const TarBlock& block)
{
    const TarTypeFlag flag = block.typeFlag();
    if (block.text(TarBlock::kName) == TarBlock::kGnuLongLinkName || flag == TAR_GNU_LONG_NAME ||
        flag == TAR_GNU_LONG_LINK)
        return Record::LongText;
    if (block.text(TarBlock::kMagic) == TarBlock::kUstarMagic) {
        if (flag == TAR_PAX_RECORDS || flag == TAR_PAX_RECORDS_OLD)
            return Record::Pax;
        if (flag == TAR_PAX_GLOBAL_RECORDS)
            return Record::GlobalPax;
    }
    // Access lists, extended attributes and a list of renames: the system keeps none of them.
    if (flag == TAR_SOLARIS_ACL || flag == TAR_SOLARIS_ATTRIBUTES || flag == TAR_GNU_RENAMES)
        return Record::Ignored;
    return Record::None;
}

/// Checked as an extension record is; the data need not fit in memory.
void skipRecord(VXStream* stream, const TarBlock& header)
{
    VX_RAISE_IF(!header.hasValidCheckSum(), VX_E_TAR_CHECKSUM, "!verifyCheckSum(header)");
    const auto size = header.number(TarBlock::kSize);
    VX_RAISE_IF(!size, VX_E_TAR_HEADER);
    const VXUINT64 length = *size + vxTarPadding(*size);
    VXUINT64 read = 0;
    vxStreamCopyTo(stream, nullptr, length, &read);
    VX_RAISE_IF(read != length, VX_E_TAR_HEADER);
}

std::string readExtensionData(VXStream* stream, const TarBlock& header)
{
    VX_RAISE_IF(!header.hasValidCheckSum(), VX_E_TAR_CHECKSUM, "!verifyCheckSum(header)");
    const auto size = header.number(TarBlock::kSize);
    VX_RAISE_IF(!size || *size > kMaxExtensionSize, VX_E_TAR_HEADER);
    std::string data(*size + vxTarPadding(*size), '\0');
    vxReadExactly(stream, data.data(), static_cast<VXUINT32>(data.size()), VX_E_TAR_HEADER);
    data.resize(*size);
    return data;
}

std::string nameOf(const TarBlock& header)
{
    // Other dialects keep other things where ustar has its prefix.
    const bool isUstar = header.text(TarBlock::kMagic) == TarBlock::kUstarMagic;
    std::string name(isUstar ? header.text(TarBlock::kPrefix) : "");
    if (!name.empty())
        name += '/';
    return name += header.text(TarBlock::kName);
}

/// POSIX stores no data after the header of a folder, a symbolic link, a device or a FIFO, whatever its size says, even
/// in a pax record. Old tars give a hard link the size of its target and no data, while pax lets one carry data: as
/// bsdtar does, a link with pax records of its own is taken to have them.
bool hasData(TarTypeFlag flag, const Extensions& extensions)
{
    switch (flag) {
    case TAR_DIRECTORY:
    case TAR_SYMBOLIC_LINK:
    case TAR_CHARACTER_DEVICE:
    case TAR_BLOCK_DEVICE:
    case TAR_FIFO:
        return false;
    case TAR_HARD_LINK:
        return extensions.hasPaxRecords();
    default:
        return true;
    }
}

VXUINT32 fileTypeOf(TarTypeFlag flag, VXUINT64 mode, std::string_view name)
{
    switch (flag) {
    case TAR_HARD_LINK:
        return S_IFREG;
    case TAR_SYMBOLIC_LINK:
        return S_IFLNK;
    case TAR_CHARACTER_DEVICE:
        return S_IFCHR;
    case TAR_BLOCK_DEVICE:
        return S_IFBLK;
    case TAR_DIRECTORY:
        return S_IFDIR;
    case TAR_FIFO:
        return S_IFIFO;
    default:
        // Sockets have no flag of their own, and folders had none in the first tars.
        return name.ends_with('/') ? S_IFDIR : S_ISSOCK(mode) ? S_IFSOCK : S_IFREG;
    }
}

TarEntry describe(const TarBlock& header, const Extensions& extensions)
{
    constexpr VXUINT64 kUnknownId = VXUINT32_MAX;
    constexpr VXUINT32 kDefaultPermissions = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
    const TarTypeFlag flag = header.typeFlag();
    // Only the fields without which the entry cannot be read are errors when unreadable; blank others read as 0.
    const auto numberOf = [&](TarBlock::Field field) {
        return header.isBlank(field) ? std::optional<VXUINT64>(0) : header.number(field);
    };
    const auto mode = header.number(TarBlock::kMode);
    const auto size = extensions.number("size", header.number(TarBlock::kSize));
    VX_RAISE_IF(!mode, VX_E_TAR_READ_MODE, "mode64 == VXUINT64_MAX");
    VX_RAISE_IF(!size, VX_E_TAR_HEADER, "m_size == VXUINT64_MAX");
    VX_RAISE_IF(!header.number(TarBlock::kCheckSum), VX_E_TAR_READ_CHECKSUM, "checkSum == VXUINT32_MAX");
    VX_RAISE_IF(!header.hasValidCheckSum(), VX_E_TAR_CHECKSUM, "!verifyCheckSum(header)");

    TarEntry entry;
    entry.name = extensions.text(Extensions::kSparseName, extensions.text("path", nameOf(header)));
    entry.mode = fileTypeOf(flag, *mode, entry.name) |
                 (*mode == 0 && flag == TAR_HARD_LINK ? kDefaultPermissions : static_cast<VXUINT32>(*mode & ALLPERMS));
    if (S_ISDIR(entry.mode) && !entry.name.ends_with('/'))
        entry.name += '/';
    if (flag == TAR_HARD_LINK || flag == TAR_SYMBOLIC_LINK)
        entry.linkTarget = extensions.text("linkpath", header.text(TarBlock::kLinkName));
    if (S_ISCHR(entry.mode) || S_ISBLK(entry.mode)) {
        entry.deviceMajor = static_cast<VXUINT32>(numberOf(TarBlock::kDeviceMajor).value_or(0));
        entry.deviceMinor = static_cast<VXUINT32>(numberOf(TarBlock::kDeviceMinor).value_or(0));
    }
    entry.userName = extensions.text("uname", header.text(TarBlock::kUserName));
    entry.groupName = extensions.text("gname", header.text(TarBlock::kGroupName));
    entry.userId = static_cast<VXUINT32>(extensions.number("uid", numberOf(TarBlock::kUserId)).value_or(kUnknownId));
    entry.groupId = static_cast<VXUINT32>(extensions.number("gid", numberOf(TarBlock::kGroupId)).value_or(kUnknownId));
    entry.dataLength = hasData(flag, extensions) ? *size : 0;
    entry.unclaimedLength = flag == TAR_HARD_LINK ? *size - entry.dataLength : 0;
    entry.size = flag == TAR_HARD_LINK ? 0 : entry.dataLength;
    const bool blankTime = header.isBlank(TarBlock::kTime);
    entry.time =
        extensions.time(blankTime ? std::optional<VXINT64>(0) : header.signedNumber(TarBlock::kTime)).value_or(0);
    entry.isVolumeLabel = flag == TAR_GNU_VOLUME_LABEL;
    entry.isSparse = flag == TAR_GNU_SPARSE || extensions.isSparse();
    entry.isContinued = flag == TAR_GNU_CONTINUED;
    return entry;
}

void skipSparseMap(VXStream* stream, TarBlock block)
{
    for (auto goesOn = TarBlock::kSparseHeaderGoesOn; !block.text(goesOn).empty(); goesOn = TarBlock::kSparseMapGoesOn)
        readBlock(stream, block);
}

} // namespace

namespace {

/// Reads the entry whose first block, a header or a record about the entry, is `block`.
std::optional<TarEntry> readEntryFrom(VXStream* stream, TarBlock& block, TarGlobalValues& globals)
{
    Extensions extensions(globals);
    // Records that stand alone may be followed by the end of the archive; those that describe an entry may not.
    for (bool more = true; more;) {
        switch (recordOf(block)) {
        case Record::None: {
            TarEntry entry = describe(block, extensions);
            if (block.typeFlag() == TAR_GNU_SPARSE)
                skipSparseMap(stream, block);
            return entry;
        }
        case Record::LongText:
            extensions.set(block.typeFlag() == TAR_GNU_LONG_LINK ? "linkpath" : "path",
                           readExtensionData(stream, block));
            readBlock(stream, block);
            break;
        case Record::Pax:
            extensions.setFromPaxRecords(readExtensionData(stream, block), Scope::Entry);
            readBlock(stream, block);
            break;
        case Record::GlobalPax:
            extensions.setFromPaxRecords(readExtensionData(stream, block), Scope::Archive);
            more = readFirstBlock(stream, block);
            break;
        case Record::Ignored:
            skipRecord(stream, block);
            more = readFirstBlock(stream, block);
            break;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<TarEntry> vxReadTarEntry(VXStream* stream, TarGlobalValues& globals)
{
    TarBlock block;
    if (!readFirstBlock(stream, block))
        return std::nullopt;
    return readEntryFrom(stream, block, globals);
}

std::optional<TarEntry> vxReadTarEntryAfterDamage(VXStream* stream, TarGlobalValues& globals, VXUINT64& header)
{
    TarBlock block;
    do {
        header = stream->tell();
        if (vxReadFully(stream, block.bytes().data(), TAR_BLOCK_SIZE) != TAR_BLOCK_SIZE)
            return std::nullopt;
    } while (block.isZero() || !block.hasValidCheckSum());
    return readEntryFrom(stream, block, globals);
}
