/*
 * Turns a `TarEntry` into the 512-byte blocks that precede its data. `vxEncodeTarEntry` picks the
 * dialect; ustar, GNU and pax all start from `headerOf`, which cuts or clamps what does not fit,
 * so the dialect's own function has to notice the loss and refuse the entry or store the full
 * value in an extension block. Extension blocks go out before the header they describe, because a
 * reader applies them to the next entry. `append` sets the checksum, so a header must be final by
 * then.
 */
#include "formats/tar/TarBlock.h"
#include "formats/tar/TarEntry.h"

#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXException.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

constexpr VXUINT64 kMaxOctalSize = TarBlock::maxOctal(TarBlock::kSize);
constexpr VXUINT64 kMaxOctalId = TarBlock::maxOctal(TarBlock::kUserId);
/// What the size field of a pax entry says when even all of its twelve digits are too few.
constexpr VXUINT64 kMaxPaxSizeField = 0777777777770;
constexpr std::string_view kPaxRecordsFolder = "/tmp/PaxHeaders.9951";

bool fits(std::string_view text, TarBlock::Field field)
{
    return text.size() <= field.width;
}

// The volume label is tested first, since its mode alone would make it an ordinary file. A socket
// has no case and goes out as `TAR_FILE`; only the type bits that `headerOf` leaves in the mode
// field let a reader recognise it.
TarTypeFlag typeFlagOf(const TarEntry& entry)
{
    if (entry.isVolumeLabel)
        return TAR_GNU_VOLUME_LABEL;
    switch (entry.mode & S_IFMT) {
    case S_IFDIR:
        return TAR_DIRECTORY;
    case S_IFIFO:
        return TAR_FIFO;
    case S_IFCHR:
        return TAR_CHARACTER_DEVICE;
    case S_IFBLK:
        return TAR_BLOCK_DEVICE;
    case S_IFLNK:
        return TAR_SYMBOLIC_LINK;
    default:
        return entry.linkTarget.empty() ? TAR_FILE : TAR_HARD_LINK;
    }
}

/// Only GNU headers hold a time before 1970 or past the octal field's reach; pax adds a record for it.
bool timeFits(const TarEntry& entry)
{
    return entry.time >= 0 && static_cast<VXUINT64>(entry.time) <= TarBlock::maxOctal(TarBlock::kTime);
}

/// The header with whatever fits of each value.
TarBlock headerOf(const TarEntry& entry, std::string_view magic)
{
    TarBlock header;
    header.setText(TarBlock::kName, entry.name);
    header.setOctal(TarBlock::kMode, entry.mode);
    header.setOctal(TarBlock::kUserId, std::min<VXUINT64>(entry.userId, kMaxOctalId));
    header.setOctal(TarBlock::kGroupId, std::min<VXUINT64>(entry.groupId, kMaxOctalId));
    if (entry.size > kMaxOctalSize && magic == TarBlock::kGnuMagic)
        header.setBase256(TarBlock::kSize, entry.size);
    else
        header.setOctal(TarBlock::kSize, std::min(entry.size, kMaxPaxSizeField));
    if (!timeFits(entry) && magic == TarBlock::kGnuMagic)
        header.setSignedBase256(TarBlock::kTime, entry.time);
    else
        header.setOctal(TarBlock::kTime,
                        std::clamp<VXINT64>(entry.time, 0, static_cast<VXINT64>(TarBlock::maxOctal(TarBlock::kTime))));
    header.setTypeFlag(typeFlagOf(entry));
    header.setText(TarBlock::kLinkName, entry.linkTarget);
    header.setText(TarBlock::kMagic, magic);
    header.setText(TarBlock::kUserName, entry.userName);
    header.setText(TarBlock::kGroupName, entry.groupName);
    header.setOctal(TarBlock::kDeviceMajor, entry.deviceMajor);
    header.setOctal(TarBlock::kDeviceMinor, entry.deviceMinor);
    return header;
}

// Takes a copy, so the caller's header can be reused. The checksum covers the other fields and has
// to be set last.
void append(ByteWriter& out, TarBlock header)
{
    header.setCheckSum();
    out.bytes(header.bytes());
}

// The size field counts `data` without its padding: 600 bytes are announced as 600 and followed by
// 424 zeros, so that the next header starts on a block boundary.
void appendExtension(ByteWriter& out, TarBlock header, TarTypeFlag flag, std::string_view data)
{
    header.setTypeFlag(flag);
    header.setOctal(TarBlock::kSize, data.size());
    append(out, header);
    out.bytes(vxBytes(data.data(), data.size())).zeros(vxTarPadding(data.size()));
}

/// Stores a long name as a prefix and a name. False when no slash divides it into parts that fit.
bool splitName(TarBlock& header, std::string_view name)
{
    if (fits(name, TarBlock::kName))
        return true;
    // The search starts where fewer bytes than the name field holds can follow the slash: for 120
    // bytes and a field of 100, at offset 20. The first hit gives the shortest prefix, so if that
    // is too long, any later one is too. `npos` also fails the width test.
    const size_t slash = name.find('/', name.size() - TarBlock::kName.width);
    // A slash at the very end, as a folder has, would leave the name field empty.
    if (slash > TarBlock::kPrefix.width || slash + 1 == name.size())
        return false;
    header.setText(TarBlock::kPrefix, name.substr(0, slash));
    header.setText(TarBlock::kName, name.substr(slash + 1));
    return true;
}

bool ownerFits(const TarEntry& entry)
{
    return entry.userId <= kMaxOctalId && entry.groupId <= kMaxOctalId && fits(entry.userName, TarBlock::kUserName) &&
           fits(entry.groupName, TarBlock::kGroupName);
}

/// False, with nothing written, when the entry needs more than a ustar header.
bool appendUstar(ByteWriter& out, const TarEntry& entry)
{
    // The clamped time is not a reason to refuse here; `vxEncodeTarEntry` checks it beforehand for
    // pax.
    TarBlock header = headerOf(entry, TarBlock::kUstarMagic);
    if (entry.size > kMaxOctalSize || !fits(entry.linkTarget, TarBlock::kLinkName) || !ownerFits(entry) ||
        !splitName(header, entry.name))
        return false;
    append(out, header);
    return true;
}

void appendGnuText(ByteWriter& out, TarTypeFlag flag, const std::string& text)
{
    TarBlock header;
    header.setText(TarBlock::kName, TarBlock::kGnuLongLinkName);
    for (const TarBlock::Field field : {TarBlock::kMode, TarBlock::kUserId, TarBlock::kGroupId, TarBlock::kTime})
        header.setOctal(field, 0);
    header.setText(TarBlock::kMagic, TarBlock::kGnuMagic);
    header.setText(TarBlock::kUserName, "root");
    header.setText(TarBlock::kGroupName, "root");
    // The terminating zero is part of the announced size: a text of 150 bytes is stored as 151.
    appendExtension(out, header, flag, {text.c_str(), text.size() + 1});
}

void appendGnu(ByteWriter& out, const TarEntry& entry)
{
    // Raised before anything is appended, as no GNU block written here can carry a larger id or a
    // longer owner name.
    VX_RAISE_IF(!ownerFits(entry), VX_E_TAR_ERROR);
    if (!fits(entry.linkTarget, TarBlock::kLinkName))
        appendGnuText(out, TAR_GNU_LONG_LINK, entry.linkTarget);
    if (entry.name.size() + 1 >= TarBlock::kName.width)
        appendGnuText(out, TAR_GNU_LONG_NAME, entry.name);
    append(out, headerOf(entry, TarBlock::kGnuMagic));
}

/// A record begins with its whole length, these digits included.
std::string paxRecord(std::string_view key, std::string_view value)
{
    const std::string body = ' ' + std::string(key) + '=' + std::string(value) + '\n';
    // The digits count towards the length, which can add a digit: a body of 98 bytes gives 101,
    // not 100. Each step narrows the gap by one or leaves it, so the match cannot be skipped. A
    // time of -1 becomes "12 mtime=-1\n".
    size_t length = body.size();
    while (length != body.size() + std::to_string(length).size())
        ++length;
    return std::to_string(length) + body;
}

void appendPax(ByteWriter& out, const TarEntry& entry, VXUINT32 index)
{
    TarBlock header = headerOf(entry, TarBlock::kUstarMagic);
    std::string records;
    const auto number = [&](std::string_view key, VXUINT64 value, VXUINT64 limit) {
        if (value > limit)
            records += paxRecord(key, std::to_string(value));
    };
    const auto text = [&](std::string_view key, std::string_view value, TarBlock::Field field) {
        if (!fits(value, field))
            records += paxRecord(key, value);
        return fits(value, field);
    };

    // A reader that knows no records is given a number rather than half a path.
    const std::string standIn = std::to_string(VXUINT64{index} + 1);
    number("size", entry.size, kMaxOctalSize);
    if (!text("path", entry.name, TarBlock::kName))
        header.setText(TarBlock::kName, standIn);
    if (!text("linkpath", entry.linkTarget, TarBlock::kLinkName))
        header.setText(TarBlock::kLinkName, standIn);
    text("uname", entry.userName, TarBlock::kUserName);
    text("gname", entry.groupName, TarBlock::kGroupName);
    number("uid", entry.userId, kMaxOctalId);
    number("gid", entry.groupId, kMaxOctalId);
    if (!timeFits(entry))
        records += paxRecord("mtime", std::to_string(entry.time));

    TarBlock recordsHeader = header;
    recordsHeader.setText(TarBlock::kPrefix, kPaxRecordsFolder);
    appendExtension(out, recordsHeader, TAR_PAX_RECORDS_OLD, records);
    append(out, header);
}

} // namespace

VXBuffer vxEncodeTarEntry(const TarEntry& entry, VX_ARCHIVE_TYPE dialect, VXUINT32 index)
{
    VXBuffer blocks;
    ByteWriter out(blocks);
    if (dialect == VX_ARCHIVE_TYPE_TAR_GNU) {
        // Sizes and times beyond octal need no check here, as `headerOf` writes them in base 256
        // for GNU.
        appendGnu(out, entry);
    } else if ((dialect == VX_ARCHIVE_TYPE_TAR_PAX && !timeFits(entry)) || !appendUstar(out, entry)) {
        VX_RAISE_IF(dialect != VX_ARCHIVE_TYPE_TAR_PAX,
                    entry.size > kMaxOctalSize ? VX_E_TAR_FILE_SIZE : VX_E_TAR_ERROR);
        appendPax(out, entry, index);
    }
    return blocks;
}
