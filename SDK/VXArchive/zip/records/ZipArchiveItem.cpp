/*
 * Keeps the header fields of one ZIP entry and answers for them through the general item
 * interface. Method, encryption and version are worked out from the general flags, the method
 * field and the extra data together, so a change to one of these can alter several answers. The
 * item flags mirror the header fields: `resetFlags` derives them afresh, and the setters keep them
 * in step. Fields that few entries need lie in a separately allocated block, made on first use.
 * The version to extract depends on nearly all the rest and so has to be computed after the other
 * settings.
 */
#include "zip/records/ZipArchiveItem.h"

#include "zip/records/ZipEncryptionRecords.h"
#include "zip/records/ZipExtraField.h"

#include <Arcavel/VXFileName.h>
#include <Arcavel/VXItemOptions.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr VXUINT32 kTraditionalKeyLength = 96;

// The least version that a reader needs for the method. Methods without a row, such as stored
// data, get the default.
VXUINT16 versionOfMethod(VXUINT16 method)
{
    constexpr VXUINT16 kReservedMethod = 11;
    constexpr std::pair<VXUINT16, VXUINT16> kVersions[] = {
        {VX_COMPRESS_METHOD_DEFLATE, 20},     {VX_COMPRESS_METHOD_DEFLATE64, 21},
        {VX_COMPRESS_METHOD_BXL_IMPLODE, 25}, {kReservedMethod, 50},
        {VX_COMPRESS_METHOD_BZIP2, 46},       {VX_COMPRESS_METHOD_LZMA, 63},
        {VX_COMPRESS_METHOD_PPMD, 63},
    };
    for (const auto& [known, version] : kVersions) {
        if (known == method)
            return version;
    }
    return ZIP_VERSION_DEFAULT;
}

VXUINT16 generalFlagsOf(const VXCompressMethod& method)
{
    constexpr VXUINT16 kLzmaOmitEndMarker = 0x1;
    // Indexed by compression level: 1 is super fast, 2 fast and 9 maximum. The others, and levels
    // beyond the table, leave the option bits zero.
    constexpr VXUINT16 kFlagsOfLevel[] = {0, ZIP_FLAG_SUPER_FAST, ZIP_FLAG_FAST, 0, 0, 0, 0, 0, 0, ZIP_FLAG_MAXIMUM};
    switch (method.getMethodID()) {
    case VX_COMPRESS_METHOD_DEFLATE:
    case VX_COMPRESS_METHOD_DEFLATE64:
    case VX_COMPRESS_METHOD_BZIP2:
        return method.getLevel() < std::size(kFlagsOfLevel) ? kFlagsOfLevel[method.getLevel()] : 0;
    case VX_COMPRESS_METHOD_LZMA:
        return method.getOptions() & kLzmaOmitEndMarker ? 0 : ZIP_FLAG_LZMA_END_MARKER;
    default:
        return 0;
    }
}

} // namespace

ZipArchiveItemPtr ZipArchiveItem::create()
{
    return vxMake<ZipArchiveItem>();
}

ZipArchiveItemPtr ZipArchiveItem::create(const ZipArchiveItem& item)
{
    ZipArchiveItemPtr result = create();
    ZipArchiveItem& copy = *result;
    copy.BaseArchiveItem::copy(item);
    // The mark has effects later: `setOptions` leaves a copied entry's method alone unless told to
    // recompress, and `getRawDosDateTime` may hold on to the time that was read.
    copy.BaseArchiveItem::setFlags(VX_ITEM_FLAG_COPIED, 0);
    copy.m_centralOffset = item.m_centralOffset;
    copy.m_centralSegment = item.m_centralSegment;
    copy.m_checkSum = item.m_checkSum;
    copy.m_dosDateTime = item.m_dosDateTime;
    copy.m_dateAsRead = item.m_dateAsRead;
    copy.m_hasDateAsRead = item.m_hasDateAsRead;
    copy.m_compressMethodID = item.m_compressMethodID;
    copy.m_versionCreatedBy = item.m_versionCreatedBy;
    copy.m_versionToExtract = item.m_versionToExtract;
    copy.m_generalFlags = item.m_generalFlags;
    copy.m_internalAttributes = item.m_internalAttributes;
    copy.m_checkValueIgnored = item.m_checkValueIgnored;
    copy.m_storedAttributes = item.m_storedAttributes;
    copy.m_loadedAttributes = item.m_loadedAttributes;
    copy.m_hasStoredAttributes = item.m_hasStoredAttributes;
    copy.m_altStreamType = item.m_altStreamType;
    copy.m_extraData = item.m_extraData;
    // The list of verified signatures is left behind, so a copy starts with none verified.
    if (item.m_seldom) {
        Seldom& seldom = copy.seldom();
        seldom.storedName = item.m_seldom->storedName;
        seldom.comment = item.m_seldom->comment;
        seldom.storedComment = item.m_seldom->storedComment;
        seldom.storedLink = item.m_seldom->storedLink;
    }
    // A traditionally encrypted entry has to keep the bit, since it tells readers to check the
    // password against the time instead of the CRC. For the others the sizes and the CRC can stand
    // in the headers.
    if (!item.isTraditionallyEncrypted())
        copy.changeGeneralFlags(0, ZIP_FLAG_DATA_DESCRIPTOR);
    // Some writers compress even a folder's lack of data, which nobody copies.
    if (item.hasFlag(VX_ITEM_FLAG_FOLDER))
        copy.dropData();
    return result;
}

ZipArchiveItem::ZipArchiveItem() = default;

ZipArchiveItem::Seldom& ZipArchiveItem::seldom()
{
    if (!m_seldom)
        m_seldom = std::make_unique<Seldom>();
    return *m_seldom;
}

const VXString& ZipArchiveItem::comment() const
{
    // The caller gets a reference, so there must be an object that outlives the call even when the
    // entry has no block of seldom fields.
    static const VXString kNone;
    return m_seldom ? m_seldom->comment : kNone;
}

const ZipArchiveItem::StoredTextPtr& ZipArchiveItem::storedName() const
{
    static const StoredTextPtr kNone;
    return m_seldom ? m_seldom->storedName : kNone;
}

const ZipArchiveItem::StoredTextPtr& ZipArchiveItem::storedComment() const
{
    static const StoredTextPtr kNone;
    return m_seldom ? m_seldom->storedComment : kNone;
}

void ZipArchiveItem::assignComment(VXString comment)
{
    // An empty text is an unset one, which is what an item without its seldom fields answers.
    if (!comment.isEmpty() || m_seldom)
        seldom().comment = std::move(comment);
}

void ZipArchiveItem::setVerifiedSignatures(std::vector<VXUINT32> indexes)
{
    // An empty list is still written where the block exists, or an earlier result would stay.
    // Without the block there is nothing to clear, and none is allocated.
    if (!indexes.empty() || m_seldom)
        seldom().verifiedSignatures = std::move(indexes);
}

void* ZipArchiveItem::getInterface(VXUINT32 id)
{
    switch (id) {
    case VXItemCollection::kInterfaceId:
        // Answers as a collection only while the flag is set, which `resetFlags` derives from the
        // next alternate stream. As a folder, the entry never answers, not even when it is flagged
        // as one.
        return hasFlag(VX_ITEM_FLAG_HAS_ALT_STREAMS) ? static_cast<VXItemCollection*>(this) : nullptr;
    case VXArchiveFolder::kInterfaceId:
        return nullptr;
    default:
        return VXInterface::getInterface(id);
    }
}

VXUINT32 ZipArchiveItem::getUsageMask() const
{
    constexpr VXUINT32 kAlways = VX_STAT_NAME | VX_STAT_ATTRIBUTES | VX_STAT_DATES | VX_STAT_COMMENT |
                                 VX_ITEM_USAGE_COMPRESS_METHOD | VX_ITEM_USAGE_ENCRYPT_METHOD |
                                 VX_ITEM_USAGE_STREAM_OFFSET | VX_ITEM_USAGE_STREAM_SEGMENT;
    // An entry met by its local header, with sizes and CRC left to the descriptor, holds only
    // placeholders. Both sizes at the overflow mark, a zero CRC and no central position together
    // identify it, and these three values are then not reported as known.
    const bool awaitsDescriptor = hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR) && getSize() == ZIP_OVERFLOW32 &&
                                  getCompressSize() == ZIP_OVERFLOW32 && m_checkSum == 0 && m_centralOffset == 0 &&
                                  m_centralSegment == 0;
    return awaitsDescriptor ? kAlways : kAlways | VX_STAT_SIZE | VX_ITEM_USAGE_CHECKSUM | VX_ITEM_USAGE_COMPRESS_SIZE;
}

VXUINT32 ZipArchiveItem::getAttributes() const
{
    // With a check value, the upper 24 bits hold the sum and exclusive or that `ZipAVHash::verify`
    // reads, so only the lowest byte is still attributes.
    constexpr VXUINT32 kBesideCheckValue = 0xFF;
    VXUINT32 raw = getRawAttributes();
    // Only the MS-DOS family has volume labels: from any other system the bit means nothing. Nor do the bits that hide
    // a file or make it a folder where a Unix mode says what the file is.
    if (hasCheckValue())
        return raw & kBesideCheckValue;
    if (vxZipHostOf(m_versionCreatedBy) != ZIP_HOST_DOS) {
        raw &= ~VX_ATTR_VOLUME_LABEL;
        if (vxModeOfAttributes(raw) != 0)
            raw &= ~VX_ATTR_HIDDEN;
    }
    // A mode that gives the file's type says whether it is a folder, whoever wrote it: writers on any system put
    // MS-DOS bits beside it that they did not mean.
    if (const VXUINT32 type = vxModeOfAttributes(raw) & S_IFMT; type != 0 && type != S_IFDIR)
        raw &= ~VX_ATTR_DIRECTORY;
    // Without a stored mode, one is derived from the MS-DOS bits, so callers that look for a mode
    // need not treat such entries apart.
    if (vxModeOfAttributes(raw) != 0)
        return raw;
    return raw | vxAttributesOfMode(vxFileNameConvertAttributes(raw, VX_OS_DOS_FAMILY, VX_OS_UNIX_FAMILY));
}

VXUINT32 ZipArchiveItem::fileType() const
{
    // Goes by the corrected attributes, not the raw ones, so the type of an entry without a stored
    // mode comes from the derived mode.
    return vxModeOfAttributes(getAttributes()) & S_IFMT;
}

void ZipArchiveItem::getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const
{
    // Has to be read first: on entry the mask says what the caller wants, and below it is reset to
    // the name alone.
    const VXUINT16 wanted = stat.getUsageMask();
    if (what & VX_ITEM_STAT_FULL_NAME)
        getFullName(stat.getName(), relativeTo, true);
    else
        stat.getName() = getName();
    stat.setUsageMask(VX_STAT_NAME);

    if (wanted & VX_STAT_ATTRIBUTES)
        stat.setAttributes(getAttributes());
    if (wanted & VX_STAT_SIZE)
        stat.setSize(getSize());
    if (wanted & VX_STAT_COMMENT)
        stat.setComment(comment());
    fillDates(wanted, what, stat);
}

void ZipArchiveItem::setStat(const VXStat& stat, VXUINT16 what)
{
    // Restricts the attributes to the MS-DOS ones and keeps both the Unix and the NTFS extra
    // fields from being written.
    const bool dosOnly = what & VX_ITEM_STAT_DOS_ONLY;
    if (stat.has(VX_STAT_NAME))
        setName(stat.getName());
    if (stat.has(VX_STAT_ATTRIBUTES))
        setAttributes(dosOnly ? stat.getAttributes() & VX_ATTR_DOS_MASK : stat.getAttributes());
    if (stat.has(VX_STAT_SIZE))
        setSize(stat.getSize());
    if (stat.has(VX_STAT_COMMENT))
        assignComment(stat.getComment());
    if (stat.has(VX_STAT_MODIFY_DATE))
        setDate(stat.getModifyDate(), VX_DATE_MODIFY);
    m_hasFileDate = stat.has(VX_STAT_MODIFY_DATE);
    // Only an entry that has no date from anywhere gets the current time; one it had before is
    // kept.
    if (m_date.isEmpty() && !m_hasFileDate)
        m_date = VXDate::currentTime();

    constexpr VXUINT16 kUnixFields = VX_STAT_GROUP_ID | VX_STAT_USER_ID | VX_STAT_DEVICE | VX_STAT_LINK_NAME;
    // One Unix field is enough to choose the Unix record, and the NTFS record is written only when
    // there is none.
    if (!dosOnly && (stat.getUsageMask() & kUnixFields)) {
        setExtraUnix(stat);
        // A symbolic link is given size zero. The hard link attribute needs both a named target
        // and a link count above one.
        if (S_ISLNK(stat.getMode()))
            setSize(0);
        else if (stat.has(VX_STAT_LINK_NAME) && !stat.getLinkName().isEmpty() && stat.getLinkCount() > 1)
            setAttributes(getAttributes() | VX_ATTR_HARD_LINK);
    } else if (!dosOnly) {
        setExtraNTFS(stat);
    }
    setFlags(VX_ITEM_FLAG_RENAMED, 0);
}

VXUINT32 ZipArchiveItem::getRawDosDateTime() const
{
    // The password check byte of such data was made from the stored time. If a changed date
    // altered that time, the right password would be refused, so the copy keeps the old value.
    const bool checksPassword =
        hasFlag(VX_ITEM_FLAG_COPIED) && isTraditionallyEncrypted() && hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR);
    // While the date is still the one that was read, the stored value is returned unchanged
    // instead of being converted back. Any other date is converted anew, unless the password check
    // depends on the old value.
    return m_hasDateAsRead && (checksPassword || m_dateAsRead == m_date) ? m_dosDateTime : m_date.getDosDateTime();
}

VXUINT64 ZipArchiveItem::getStreamOffset(VXUINT16 position) const
{
    // The central header's place is kept here and any other position in the base class;
    // `setStreamPosition` divides them in the same way.
    return position & VX_ITEM_POSITION_DIRECTORY ? m_centralOffset : BaseArchiveItem::getStreamOffset(position);
}

VXUINT32 ZipArchiveItem::getStreamSegment(VXUINT16 position) const
{
    return position & VX_ITEM_POSITION_DIRECTORY ? m_centralSegment : BaseArchiveItem::getStreamSegment(position);
}

void ZipArchiveItem::setStreamPosition(VXUINT64 offset, VXUINT32 segment, VXUINT16 position)
{
    if (position & VX_ITEM_POSITION_DIRECTORY) {
        m_centralOffset = offset;
        m_centralSegment = segment;
    } else {
        BaseArchiveItem::setStreamPosition(offset, segment, position);
    }
}

VX_COMPRESS_METHOD ZipArchiveItem::getCompressMethodID() const
{
    // With WinZip AES the method field holds only a marker, and the real method stands in the
    // extra record. If that record cannot be found, the marker itself is returned.
    if (const auto aes = isWinZipAES() ? ZipAesRecord::find(m_extraData) : std::nullopt)
        return aes->realMethod;
    return VX_COMPRESS_METHOD{m_compressMethodID};
}

void ZipArchiveItem::setCompressMethodID(VX_COMPRESS_METHOD method)
{
    if (auto aes = isWinZipAES() ? ZipAesRecord::find(m_extraData) : std::nullopt) {
        aes->realMethod = method;
        // The field is a view into `m_extraData`, so the difference of the pointers is its offset
        // there. The record is overwritten in place, which requires `save` to give no more bytes
        // than the field has. The marker in the method field stays as it is.
        const auto offset = findExtraField(ZIP_EXTRA_WINZIP_AES)->data() - m_extraData.data();
        std::ranges::copy(aes->save(), m_extraData.data() + offset);
    } else {
        m_compressMethodID = static_cast<VXUINT16>(method);
    }
    setFlags(method == VX_COMPRESS_METHOD_STORE ? 0 : VX_ITEM_FLAG_COMPRESS, VX_ITEM_FLAG_COMPRESS);
}

VXCSTR ZipArchiveItem::getCompressMethodName(VXString& out, VXUINT32) const
{
    const VX_COMPRESS_METHOD method = getCompressMethodID();
    out = VXCompressMethod::getName(method);
    if (method == VX_COMPRESS_METHOD_DEFLATE || method == VX_COMPRESS_METHOD_DEFLATE64)
        out += L"NXFS"[(m_generalFlags & ZIP_FLAG_COMPRESS_OPTIONS) / ZIP_FLAG_MAXIMUM];
    return out;
}

void ZipArchiveItem::setCompressMethod(const VXCompressMethod& method)
{
    setCompressMethodID(method.getMethodID());
    // The whole option mask is cleared along with the setting, so no bits of the former method or
    // level survive to be read as options of the new one.
    changeGeneralFlags(generalFlagsOf(method), ZIP_FLAG_COMPRESS_OPTIONS);
}

bool ZipArchiveItem::isTraditionallyEncrypted() const
{
    // This is what remains once the two other schemes are ruled out, as those entries count as
    // encrypted too.
    return isEncrypted() && !isStrongEncrypted() && !isWinZipAES();
}

VX_ENCRYPT_METHOD ZipArchiveItem::getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const
{
    // Either pointer may be null. Where a method comes without details, the outputs are set to
    // zero and not left as the caller had them.
    const auto answer = [&](VX_ENCRYPT_METHOD method, VXUINT32 bits = 0, VXUINT32 keyKinds = 0) {
        if (keyLength)
            *keyLength = bits;
        if (flags)
            *flags = keyKinds;
        return method;
    };

    // Tested before the general flags, since only the AES record tells the method and key length.
    // An entry with the marker but no such record is reported as not encrypted.
    if (isWinZipAES()) {
        const auto aes = ZipAesRecord::find(m_extraData);
        if (!aes)
            return answer(VX_ENCRYPT_METHOD_NONE);
        // An unknown method or strength is passed on without a key length and without the claim
        // that a password opens it.
        if (aes->encryptMethod() == ZIP_ENCRYPT_METHOD_UNKNOWN || aes->keyLength() == 0)
            return answer(aes->encryptMethod());
        return answer(aes->encryptMethod(), aes->keyLength(), VX_ENCRYPT_FLAG_PASSWORD);
    }
    if (isStrongEncrypted()) {
        const auto data = findExtraField(ZIP_EXTRA_STRONG_ENCRYPTION);
        // The flag says that the data are encrypted, but without the record nobody can tell how.
        if (!data)
            return answer(ZIP_ENCRYPT_METHOD_UNKNOWN);
        const auto record = ZipStrongRecord::load(*data);
        return answer(record.algorithm, record.keyLength, record.flags);
    }
    return isEncrypted() ? answer(VX_ENCRYPT_METHOD_TRADITIONAL, kTraditionalKeyLength, VX_ENCRYPT_FLAG_PASSWORD)
                         : answer(VX_ENCRYPT_METHOD_NONE);
}

VXCSTR ZipArchiveItem::getEncryptMethodName(VXString& out, VXUINT32) const
{
    VXUINT32 keyLength = 0;
    const VX_ENCRYPT_METHOD method = getEncryptMethod(&keyLength, nullptr);
    return vxGetCryptoMethodName(out, method, keyLength);
}

void ZipArchiveItem::setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32)
{
    if (method == VX_ENCRYPT_METHOD_AE1 || method == VX_ENCRYPT_METHOD_AE2) {
        // The record has to be made before the marker replaces the method field, because
        // `getCompressMethodID` supplies the real method for it. On an entry that already uses AES
        // the method comes out of the old record, so a second call does not lose it.
        addExtraField(ZIP_EXTRA_WINZIP_AES, ZipAesRecord::make(method, keyLength, getCompressMethodID()).save());
        m_compressMethodID = ZIP_METHOD_WINZIP_AES;
    }

    // Cleared before the new bits are set, so a change of method does not inherit the old scheme's
    // bits, and `VX_ENCRYPT_METHOD_NONE` needs no further step.
    changeGeneralFlags(0, ZIP_FLAG_STRONG_ENCRYPTED);
    if (method != VX_ENCRYPT_METHOD_NONE)
        changeGeneralFlags(vxIsStrongMethod(method) ? ZIP_FLAG_STRONG_ENCRYPTED : ZIP_FLAG_ENCRYPTED, 0);
    setFlags(isEncrypted() ? VX_ITEM_FLAG_ENCRYPT : 0, VX_ITEM_FLAG_ENCRYPT);
}

bool ZipArchiveItem::isCRC32Valid() const
{
    // A zero CRC is ambiguous: it may be the true value or one that the AES record says was
    // omitted. Any other value counts as valid without a look at the record.
    const auto aes = isWinZipAES() && m_checkSum == 0 ? ZipAesRecord::find(m_extraData) : std::nullopt;
    return !aes || !aes->omitsCrc();
}

VXUINT16 ZipArchiveItem::getAuthMethod() const
{
    return (hasFlag(VX_ITEM_FLAG_SIGNED) ? VX_AUTH_SIGN_ITEM : 0) | (hasCheckValue() ? VX_AUTH_AUTHENTICITY : 0);
}

VXUINT32 ZipArchiveItem::setFlags(VXUINT32 set, VXUINT32 clear)
{
    if (set & VX_ITEM_FLAG_FOLDER) {
        constexpr VXUINT32 kDefaultPermissions = 0777;
        const VXUINT32 raw = getRawAttributes();
        const VXUINT32 mode = vxModeOfAttributes(raw);
        // Only the type is replaced and the permissions stay: mode 0100644 becomes 040644. An
        // entry without a mode gets 040777.
        const VXUINT32 permissions = mode == 0 ? kDefaultPermissions : mode & ~S_IFMT;
        setAttributes(vxAttributesOfMode(S_IFDIR | permissions) | (raw & VX_ATTR_WINDOWS_MASK) | VX_ATTR_DIRECTORY);
        m_compressMethodID = VX_COMPRESS_METHOD_STORE;
    }
    // Setting is tested first because `setContentType` passes the text flag in `clear` every time,
    // and also in `set` when the content is text.
    if (set & VX_ITEM_FLAG_TEXT)
        m_internalAttributes |= ZIP_INTERNAL_TEXT;
    else if (clear & VX_ITEM_FLAG_TEXT)
        m_internalAttributes &= ~ZIP_INTERNAL_TEXT;
    return BaseArchiveItem::setFlags(set, clear);
}

void ZipArchiveItem::setContentType(VX_CONTENT_TYPE type)
{
    setFlags(type == VX_CONTENT_TEXT ? VX_ITEM_FLAG_TEXT : 0, VX_ITEM_FLAG_TEXT);
}

void ZipArchiveItem::setOptions(VXItemOptions* options)
{
    VX_RAISE_IF(!options, VX_E_INVALID_PARAMETER, "pOptions == __null");
    // A folder has no data to compress or encrypt, so it is set to stored and unencrypted whatever
    // the options ask.
    if (hasFlag(VX_ITEM_FLAG_FOLDER)) {
        m_compressMethodID = VX_COMPRESS_METHOD_STORE;
        changeGeneralFlags(0, ZIP_FLAG_STRONG_ENCRYPTED);
        m_internalAttributes &= ~ZIP_INTERNAL_TEXT;
        return;
    }

    // A new entry takes every option. A copied one keeps the form its data already have, unless
    // the option's own flag asks for it to be changed.
    const auto takes = [&](VXUINT16 option) {
        return !hasFlag(VX_ITEM_FLAG_COPIED) || (options->getOptionFlags() & option);
    };
    if (takes(VX_ITEM_OPTION_RECOMPRESS))
        setCompressMethod(options->getCompressMethod());
    const VX_ENCRYPT_METHOD method = options->getEncryptMethod(nullptr, nullptr);
    if (takes(VX_ITEM_OPTION_REENCRYPT) && method != VX_ENCRYPT_METHOD_NONE)
        changeGeneralFlags(vxIsStrongMethod(method) ? ZIP_FLAG_STRONG_ENCRYPTED : ZIP_FLAG_ENCRYPTED, 0);
    changeGeneralFlags(getAltStreamType() != VX_ALT_STREAM_NONE ? ZIP_FLAG_ALT_STREAM : 0, ZIP_FLAG_ALT_STREAM);
}

void ZipArchiveItem::setVersion(VXUINT16 version)
{
    if (hasFlag(VX_ITEM_FLAG_FOLDER)) {
        m_compressMethodID = VX_COMPRESS_METHOD_STORE;
        setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
    }
    // Computed before the creator version is overwritten, because the volume label test in
    // `demandedVersion` reads the host system from that field.
    const VXUINT16 needed = demandedVersion(version);
    m_versionCreatedBy = ZIP_VERSION_CURRENT;
    m_versionToExtract = needed;
}

void ZipArchiveItem::setVersionNeeded(VXUINT16 least)
{
    m_versionToExtract = demandedVersion(least);
}

VXUINT16 ZipArchiveItem::demandedVersion(VXUINT16 version) const
{
    // The label bit has a meaning only where the creator is an MS-DOS system, the same rule that
    // `getAttributes` follows.
    const bool isLabel = vxZipHostOf(m_versionCreatedBy) == ZIP_HOST_DOS && (getRawAttributes() & VX_ATTR_VOLUME_LABEL);
    // Each row that applies is a lower bound, and the result is the highest of them and the
    // argument: an entry compressed with BZIP2 needs at least 46, however low the version passed
    // in. With strong encryption and the default version passed, the version already held counts
    // as a bound too.
    const std::pair<bool, VXUINT16> demands[] = {
        {true, versionOfMethod(m_compressMethodID)},
        {isLabel, ZIP_VERSION_VOLUME_LABEL},
        {hasFlag(VX_ITEM_FLAG_FOLDER), ZIP_VERSION_FOLDER},
        {isEncrypted(), ZIP_VERSION_ENCRYPTED},
        {isStrongEncrypted(), ZIP_VERSION_STRONG_ENCRYPTION},
        {isWinZipAES(), ZIP_VERSION_WINZIP_AES},
        {isStrongEncrypted() && version == ZIP_VERSION_DEFAULT, m_versionToExtract},
        {isPatched(), ZIP_VERSION_PATCH},
        {std::max(getSize(), getCompressSize()) >= ZIP_OVERFLOW32, ZIP_VERSION_ZIP64},
        // The ZIP64 record that the central header needs for where the entry lies.
        {m_streamOffset >= ZIP_OVERFLOW32 || m_streamSegment >= ZIP_OVERFLOW16, ZIP_VERSION_ZIP64},
        {hasFlag(VX_ITEM_FLAG_ALT_STREAM), ZIP_VERSION_ALT_STREAM},
    };
    for (const auto& [applies, needed] : demands) {
        if (applies)
            version = std::max(version, needed);
    }
    return version;
}

void ZipArchiveItem::dropData()
{
    // Sizes, CRC, method and flags have to go together: a descriptor or encryption bit left behind
    // would announce bytes that no longer follow the header.
    m_size = m_compressSize = m_checkSum = 0;
    m_compressMethodID = VX_COMPRESS_METHOD_STORE;
    changeGeneralFlags(0, ZIP_FLAG_STRONG_ENCRYPTED | ZIP_FLAG_COMPRESS_OPTIONS | ZIP_FLAG_DATA_DESCRIPTOR);
    setFlags(0, VX_ITEM_FLAG_COMPRESS | VX_ITEM_FLAG_ENCRYPT);
}

void ZipArchiveItem::restoreStoredLinkTarget()
{
    // Also guards the line below, which reads the block of seldom fields without a test of its
    // own.
    if (!hasStoredLinkTarget())
        return;
    const StoredLink& link = *m_seldom->storedLink;
    m_size = link.size;
    m_compressSize = link.compressSize;
    m_checkSum = link.checkSum;
    m_compressMethodID = link.compressMethodID;
    // The sizes are known now, so the headers tell them.
    m_generalFlags = link.generalFlags & ~ZIP_FLAG_DATA_DESCRIPTOR;
    // The flag is only ever set here, so an entry whose link target was stored keeps whatever
    // compress flag it had.
    if (m_compressMethodID != VX_COMPRESS_METHOD_STORE)
        setFlags(VX_ITEM_FLAG_COMPRESS, 0);
}

void ZipArchiveItem::resetFlags()
{
    const bool isStream = getAltStreamType() != VX_ALT_STREAM_NONE;
    // Each flag listed is either set or cleared, and those not listed keep their state. The
    // renamed flag is always cleared, and an access control list is not marked as an alternate
    // stream although it is kept as one.
    const std::pair<VXUINT32, bool> derived[] = {
        {VX_ITEM_FLAG_COMPRESS, m_compressMethodID != VX_COMPRESS_METHOD_STORE},
        {VX_ITEM_FLAG_ENCRYPT, isEncrypted()},
        {VX_ITEM_FLAG_SIGNED, findExtraField(ZIP_EXTRA_ITEM_SIGNATURE) || hasCheckValue()},
        {VX_ITEM_FLAG_TEXT, m_internalAttributes & ZIP_INTERNAL_TEXT},
        {VX_ITEM_FLAG_RENAMED, false},
        {VX_ITEM_FLAG_ALT_STREAM, isStream && getAltStreamType() != VX_ALT_STREAM_NTFS_ACL},
        {VX_ITEM_FLAG_HAS_ALT_STREAMS, !isStream && m_nextAltStream},
    };
    VXUINT32 set = 0;
    VXUINT32 clear = 0;
    for (const auto& [flag, holds] : derived)
        (holds ? set : clear) |= flag;
    // Goes to the base class because the header fields are the source here; this class's own
    // `setFlags` would write back to them.
    BaseArchiveItem::setFlags(set, clear);
}

std::optional<VXBytes> ZipArchiveItem::findExtraField(VXUINT16 id) const
{
    return vxGetExtraFieldData(id, m_extraData);
}

LPCBYTE ZipArchiveItem::parseExtraField(LPCBYTE position, VXUINT16& id, VXUINT16& size, VXUINT32& remaining) const
{
    // Steps through the records one call at a time and returns null at a null position or where no
    // whole record can be read.
    const auto record = position ? vxParseExtraField({position, remaining}) : std::nullopt;
    if (!record)
        return nullptr;
    id = record->id;
    size = record->data.size();
    // Only the record's header is deducted; the caller deducts the data when stepping over them.
    // With 14 bytes left and a record of 4 + 10, `remaining` becomes 10 and the result points at
    // those 10.
    remaining -= record->whole.size() - size;
    return record->data.data();
}

void ZipArchiveItem::addExtraField(VXUINT16 id, VXBytes data)
{
    VX_RAISE_IF(data.empty(), VX_E_INVALID_PARAMETER, "pData == __null || cbData == 0");
    // A failure raises before the change is marked, so the flags and the verified signatures stay
    // as they were.
    VX_RAISE_IF(!vxAddExtraField(m_extraData, id, data), VX_E_ZIP_EXTRA_TOO_LARGE, "pNew == NULL");
    markExtraChanged(id);
}

void ZipArchiveItem::appendExtraField(VXUINT16 id, VXBytes data)
{
    VX_RAISE_IF(data.empty(), VX_E_INVALID_PARAMETER, "pData == __null || cbData == 0");
    VX_RAISE_IF(!vxAppendExtraField(m_extraData, id, data), VX_E_ZIP_EXTRA_TOO_LARGE, "pNew == NULL");
    markExtraChanged(id);
}

void ZipArchiveItem::delExtraField(VXUINT16 id)
{
    vxDelExtraField(m_extraData, id);
    // Marked even if the entry had no such field.
    markExtraChanged(id);
}

void ZipArchiveItem::markExtraChanged(VXUINT16 id)
{
    // The verified indexes refer to the signature field as it was when checked, so any change to
    // that field voids them all.
    if (id == ZIP_EXTRA_ITEM_SIGNATURE && m_seldom)
        m_seldom->verifiedSignatures.clear();
    // These three say nothing about the entry itself; every save makes them anew.
    if (id != ZIP_EXTRA_ZIP64 && id != ZIP_EXTRA_CERTIFICATES && id != ZIP_EXTRA_DIRECTORY_SIGNER)
        setFlags(VX_ITEM_FLAG_RENAMED, 0);
}

bool ZipArchiveItem::isLocalExtraData(VXUINT16 id)
{
    constexpr VXUINT16 kLocal[] = {ZIP_EXTRA_LOCAL_OPAQUE, ZIP_EXTRA_TIMESTAMP, ZIP_EXTRA_AES_RECIPIENTS,
                                   ZIP_EXTRA_KEY_PROVIDER, ZIP_EXTRA_WINZIP_AES};
    return std::ranges::count(kLocal, id) > 0;
}
