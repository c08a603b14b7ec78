#include "formats/tar/TarBlock.h"
#include "formats/tar/TarEntry.h"

#include <Arcavel/VXStream.h>

#include <algorithm>
#include <charconv>
#include <map>

#include <sys/stat.h>

namespace {

constexpr VXUINT64 kMaxExtensionSize = 16 << 20;
/// Two zero blocks end an archive, but another may have been appended to it.
constexpr unsigned kEndBlocks = 2;
constexpr unsigned kMaxZeroBlocks = 4;

/// The values that take the place of header fields, by their pax keys.
class Extensions {
public:
    void set(std::string_view key, std::string_view value)
    {
        // Any other key would only take up memory.
        constexpr std::string_view kUsedKeys[] = {"path", "linkpath", "size",  "uid",
                                                  "gid",  "uname",    "gname", kSparseName};
        if (std::ranges::count(kUsedKeys, key) > 0)
            m_values[std::string(key)] = value.substr(0, value.find('\0'));
        m_sparse = m_sparse || key.starts_with("GNU.sparse.");
    }

    /// Each record is "<its own length> <key>=<value>\n". Nothing after a malformed one can be trusted.
    void setFromPaxRecords(std::string_view data)
    {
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
            set(assignment.substr(0, equals), assignment.substr(equals + 1));
        }
    }

    std::string text(std::string_view key, std::string_view fromHeader) const
    {
        const auto found = m_values.find(key);
        return found != m_values.end() && !found->second.empty() ? found->second : std::string(fromHeader);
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

    bool isSparse() const { return m_sparse; }

    static constexpr std::string_view kSparseName = "GNU.sparse.name";

private:
    std::map<std::string, std::string, std::less<>> m_values;
    bool m_sparse = false;
};

void readBlock(VXStream* stream, TarBlock& block)
{
    const VXUINT32 len = vxReadFully(stream, block.bytes().data(), TAR_BLOCK_SIZE);
    VX_RAISE_IF(len != TAR_BLOCK_SIZE, VX_E_TAR_HEADER);
}

/// False at the end of the archive.
bool readFirstBlock(VXStream* stream, TarBlock& block)
{
    for (unsigned zeroBlocks = 0; zeroBlocks < kMaxZeroBlocks; ++zeroBlocks) {
        const VXUINT32 len = vxReadFully(stream, block.bytes().data(), TAR_BLOCK_SIZE);
        const bool afterEnd = zeroBlocks >= kEndBlocks;
        if (len == 0 || (len < TAR_BLOCK_SIZE && afterEnd))
            return false;
        VX_RAISE_IF(len != TAR_BLOCK_SIZE, VX_E_TAR_HEADER);
        if (!block.isZero())
            return !afterEnd || block.hasValidCheckSum();
    }
    return false;
}

bool isGnuExtension(const TarBlock& block)
{
    return block.text(TarBlock::kName) == TarBlock::kGnuLongLinkName || block.typeFlag() == TAR_GNU_LONG_NAME ||
           block.typeFlag() == TAR_GNU_LONG_LINK;
}

bool isPaxExtension(const TarBlock& block)
{
    return block.text(TarBlock::kMagic) == TarBlock::kUstarMagic &&
           (block.typeFlag() == TAR_PAX_RECORDS || block.typeFlag() == TAR_PAX_RECORDS_OLD);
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
        entry.deviceMajor = static_cast<VXUINT32>(header.number(TarBlock::kDeviceMajor).value_or(0));
        entry.deviceMinor = static_cast<VXUINT32>(header.number(TarBlock::kDeviceMinor).value_or(0));
    }
    entry.userName = extensions.text("uname", header.text(TarBlock::kUserName));
    entry.groupName = extensions.text("gname", header.text(TarBlock::kGroupName));
    entry.userId =
        static_cast<VXUINT32>(extensions.number("uid", header.number(TarBlock::kUserId)).value_or(kUnknownId));
    entry.groupId =
        static_cast<VXUINT32>(extensions.number("gid", header.number(TarBlock::kGroupId)).value_or(kUnknownId));
    entry.size = *size;
    entry.time = static_cast<VXINT64>(header.number(TarBlock::kTime).value_or(0));
    entry.isVolumeLabel = flag == TAR_GNU_VOLUME_LABEL;
    entry.isSparse = flag == TAR_GNU_SPARSE || extensions.isSparse();
    return entry;
}

void skipSparseMap(VXStream* stream, TarBlock block)
{
    for (auto goesOn = TarBlock::kSparseHeaderGoesOn; !block.text(goesOn).empty(); goesOn = TarBlock::kSparseMapGoesOn)
        readBlock(stream, block);
}

} // namespace

std::optional<TarEntry> vxReadTarEntry(VXStream* stream)
{
    TarBlock block;
    if (!readFirstBlock(stream, block))
        return std::nullopt;

    Extensions extensions;
    for (; isGnuExtension(block) || isPaxExtension(block); readBlock(stream, block)) {
        const std::string data = readExtensionData(stream, block);
        if (isGnuExtension(block))
            extensions.set(block.typeFlag() == TAR_GNU_LONG_LINK ? "linkpath" : "path", data);
        else
            extensions.setFromPaxRecords(data);
    }

    TarEntry entry = describe(block, extensions);
    if (block.typeFlag() == TAR_GNU_SPARSE)
        skipSparseMap(stream, block);
    return entry;
}
