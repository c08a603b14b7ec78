// ZipArchiveItem: reading headers and data descriptors.

#include "zip/records/ZipArchiveItem.h"
#include "zip/records/ZipExtraField.h"
#include "zip/records/ZipRecordIO.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

#include <algorithm>
#include <array>

#include <sys/stat.h>

namespace {

/// Reads the fixed part of a header, and supplies its signature if the caller has consumed that.
VXBuffer readFixedPart(VXStream* stream, VXUINT32 flags, VXUINT32 signature, VXUINT32 size, VXUINT32 damaged)
{
    // Room for the name and the extra field of most entries too, which are read into the same block.
    constexpr VXUINT32 kUsualFieldsSize = 256;
    VXBuffer header;
    header.reserve(size + kUsualFieldsSize);
    if (flags & ZIP_READ_AFTER_SIGNATURE)
        ByteWriter(header).u32le(signature);
    VX_RAISE_IF(!vxZipReadInto(header, stream, size - header.size()), damaged);
    VX_RAISE_IF(!ByteReader(header).startsWith(signature), damaged);
    return header;
}

/// What it takes to get past a local header.
struct LocalHeaderOutline {
    VXUINT16 generalFlags;
    VXUINT16 nameSize;
    VXUINT16 extraSize;
};

LocalHeaderOutline seekLocalHeader(VXStream* stream, const ZipArchiveItem& item)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "pStream == __null");
    const auto offset = static_cast<VXINT64>(item.getStreamOffset(VX_ITEM_POSITION_DATA));
    VX_RAISE_IF(offset < 0, VX_E_ZIP_LOCAL_HEADER);
    stream->seek(offset, VX_SEEK_DIR_BEGIN, item.getStreamSegment(VX_ITEM_POSITION_DATA));

    std::array<VXBYTE, ZIP_LOCAL_HEADER_SIZE> header;
    const VXUINT32 len = vxReadFully(stream, header.data(), header.size());
    ByteReader fields(header);
    VX_RAISE_IF(len != ZIP_LOCAL_HEADER_SIZE || fields.u32le() != ZIP_LOCAL_SIG, VX_E_ZIP_LOCAL_HEADER,
                "len != ZIP_LOCAL_HEADER_SIZE || signature != ZIP_LOCAL_SIG");
    fields.skip(sizeof(VXUINT16));
    ByteReader lengths(VXBytes(header).last(2 * sizeof(VXUINT16)));
    return {fields.u16le(), lengths.u16le(), lengths.u16le()};
}

/// Reads instead of seeking, which could not cross into the next segment.
VXBuffer readLocalFields(VXStream* stream, VXUINT32 size)
{
    VXBuffer fields;
    VX_RAISE_IF(!vxZipReadInto(fields, stream, size), VX_E_ZIP_LOCAL_HEADER, "pStream->read(pBuf, len) != len");
    return fields;
}

struct UnicodeRecord {
    VXUINT32 madeFor; ///< The CRC-32 of the header's own text when the record was made.
    VXBytes text;     ///< In UTF-8.
};

std::optional<UnicodeRecord> readUnicodeRecord(VXUINT16 id, VXBytes extra)
{
    constexpr VXBYTE kVersion = 1;
    ByteReader record(vxGetExtraFieldData(id, extra).value_or(VXBytes()));
    if (record.remaining() <= sizeof kVersion + sizeof(VXUINT32) || record.u8() != kVersion)
        return std::nullopt;
    const VXUINT32 madeFor = record.u32le();
    return UnicodeRecord{madeFor, record.rest()};
}

/// The UTF-8 text of an Info-ZIP Unicode record, unless another program has changed the header's own text since.
std::optional<VXBytes> findUnicodeText(VXUINT16 id, VXBytes extra, VXBytes headerText)
{
    const auto record = readUnicodeRecord(id, extra);
    if (!record || record->madeFor != vxZipCrc32(headerText))
        return std::nullopt;
    return record->text;
}

bool endsInSlash(VXBytes name)
{
    return !name.empty() && name.back() == '/';
}

} // namespace

void ZipArchiveItem::readLocalHeader(VXStream* stream, VXUINT32 flags, VXUINT32 codePage)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "pStream == __null");
    const VXBuffer header = readFixedPart(stream, flags, ZIP_LOCAL_SIG, ZIP_LOCAL_HEADER_SIZE, VX_E_ZIP_LOCAL_HEADER);
    ByteReader fixed(header.bytes().subspan(ZIP_SIG_SIZE));
    readCommonFields(fixed);
    const VXUINT16 nameSize = fixed.u16le();
    const VXUINT16 extraSize = fixed.u16le();

    const VXBuffer fields = readLocalFields(stream, nameSize + extraSize);
    const VXBytes name = fields.bytes().first(nameSize);
    const VXBytes extra = fields.bytes().last(extraSize);
    m_localZip64 = vxGetExtraFieldData(ZIP_EXTRA_ZIP64, extra).has_value();
    noteStoredName(name, extra);
    if (endsInSlash(name) && getSize() == 0 && m_checkSum == 0)
        setFlags(VX_ITEM_FLAG_FOLDER, VX_ITEM_FLAG_NON_FOLDER);
    loadData(name, extra, {}, codePage);
}

void ZipArchiveItem::readCentralHeader(VXStream* pStream, VXUINT32 flags, VXUINT32 codePage, VXBuffer* raw)
{
    VX_RAISE_IF(!pStream, VX_E_INVALID_PARAMETER);
    m_centralOffset = pStream->tell() - (flags & ZIP_READ_AFTER_SIGNATURE ? ZIP_SIG_SIZE : 0);
    m_centralSegment = pStream->getSegment();

    VXBuffer header = readFixedPart(pStream, flags, ZIP_CENTRAL_SIG, ZIP_CENTRAL_HEADER_SIZE, VX_E_ZIP_CENTRAL_HEADER);
    ByteReader fixed(header.bytes().subspan(ZIP_SIG_SIZE));
    m_versionCreatedBy = fixed.u16le();
    readCommonFields(fixed);
    const VXUINT16 nameLen = fixed.u16le();
    const VXUINT16 extraLen = fixed.u16le();
    const VXUINT16 commentLen = fixed.u16le();
    const VXUINT16 segment = fixed.u16le();
    m_internalAttributes = fixed.u16le();
    const VXUINT32 attributes = fixed.u32le();
    setStreamPosition(fixed.u32le(), segment, VX_ITEM_POSITION_DATA);
    VX_RAISE_IF(nameLen == 0, VX_E_ZIP_CENTRAL_HEADER);

    VX_RAISE_IF(!vxZipReadInto(header, pStream, nameLen + extraLen + commentLen), VX_E_ZIP_CENTRAL_HEADER,
                "pStream->read(pBuf, len) != len");
    ByteReader fields(header.bytes().subspan(ZIP_CENTRAL_HEADER_SIZE));
    const VXBytes name = fields.bytes(nameLen);
    const VXBytes extra = fields.bytes(extraLen);
    loadAttributes(attributes, endsInSlash(name));
    noteStoredName(name, extra);
    loadData(name, extra, fields.rest(), codePage);
    if (raw)
        *raw = std::move(header);
}

void ZipArchiveItem::noteStoredName(VXBytes name, VXBytes extra)
{
    m_storedNameCheck = vxZipCrc32(name);
    m_hasStoredNameCheck = true;
    // The record's text, whether or not the record was made for these bytes.
    const auto unicode = readUnicodeRecord(ZIP_EXTRA_UNICODE_PATH, extra);
    m_hasUnicodeName = unicode.has_value();
    m_unicodeNameCheck = unicode ? vxZipCrc32(unicode->text) : 0;
    // A record made for these bytes gives the name.
    m_unicodeNameApplies = unicode && unicode->madeFor == m_storedNameCheck;
}

void ZipArchiveItem::readCommonFields(ByteReader& header)
{
    m_versionToExtract = header.u16le();
    m_generalFlags = header.u16le();
    m_compressMethodID = header.u16le();
    m_storedMethod = m_compressMethodID;
    m_hasStoredMethod = true;
    m_dosDateTime = ByteReader(header).u32le();
    const VXUINT16 dosTime = header.u16le();
    m_dateAsRead = VXDate(header.u16le(), dosTime);
    m_hasDateAsRead = true;
    setDate(m_dateAsRead, VX_DATE_MODIFY);
    m_checkSum = header.u32le();
    setCompressSize(header.u32le());
    setSize(header.u32le());
}

void ZipArchiveItem::loadAttributes(VXUINT32 attributes, bool namedAsFolder)
{
    // Some writers mark a folder by its name alone, and the mode derived for it must be a folder's.
    const bool lacksMode = vxModeOfAttributes(attributes) == 0;
    setAttributes(namedAsFolder && lacksMode ? attributes | VX_ATTR_DIRECTORY : attributes);
    if (!hasCheckValue())
        setAttributes(getAttributes());
    m_storedAttributes = attributes;
    m_loadedAttributes = getRawAttributes();
    m_hasStoredAttributes = true;
    if (!hasCheckValue())
        return;
    // The upper bits are a check value, whatever file type they happen to spell.
    const VXUINT32 kind = attributes & VX_ATTR_DIRECTORY ? VX_ITEM_FLAG_FOLDER : VX_ITEM_FLAG_NON_FOLDER;
    BaseArchiveItem::setFlags(kind, VX_ITEM_FILES_AND_FOLDERS);
}

void ZipArchiveItem::ignoreCheckValue()
{
    if (!hasCheckValue())
        return;
    m_checkValueIgnored = true;
    setAttributes(getAttributes());
    if (!findExtraField(ZIP_EXTRA_ITEM_SIGNATURE))
        BaseArchiveItem::setFlags(0, VX_ITEM_FLAG_SIGNED);
}

void ZipArchiveItem::loadData(VXBytes name, VXBytes extra, VXBytes comment, VXUINT32 codePage)
{
    if (const auto zip64 = vxGetExtraFieldData(ZIP_EXTRA_ZIP64, extra))
        loadZip64(*zip64);

    if (hasGeneralFlags(ZIP_FLAG_UTF8))
        codePage = VX_CP_UTF8;
    const auto unicodeName = findUnicodeText(ZIP_EXTRA_UNICODE_PATH, extra, name);
    const auto unicodeComment = findUnicodeText(ZIP_EXTRA_UNICODE_COMMENT, extra, comment);
    StoredTextPtr storedName;
    StoredTextPtr storedComment;
    setName(decodeText(unicodeName.value_or(name), unicodeName ? VX_CP_UTF8 : codePage, storedName));
    VXString text = decodeText(unicodeComment.value_or(comment), unicodeComment ? VX_CP_UTF8 : codePage, storedComment);
    if (storedName)
        seldom().storedName = std::move(storedName);
    if (storedComment)
        seldom().storedComment = std::move(storedComment);
    assignComment(std::move(text));
    if (unicodeName || unicodeComment)
        changeGeneralFlags(ZIP_FLAG_UTF8, 0);

    m_extraData = vxCopyExtraField(extra, [](const ZipExtraRecord& record) {
        return record.id != ZIP_EXTRA_ZIP64 && record.id != ZIP_EXTRA_UNICODE_PATH &&
               record.id != ZIP_EXTRA_UNICODE_COMMENT;
    });
    resetFlags();
    setFlags(isLink() != VX_LINK_NONE ? VX_ITEM_FLAG_LINK : 0, VX_ITEM_FLAG_LINK);
}

void ZipArchiveItem::loadZip64(VXBytes record)
{
    ByteReader values(record);
    const auto widened = [&](VXUINT64 field) {
        return field == ZIP_OVERFLOW32 && values.remaining() >= sizeof(VXUINT64) ? values.u64le() : field;
    };
    setSize(widened(getSize()));
    setCompressSize(widened(getCompressSize()));
    const VXUINT64 offset = widened(m_streamOffset);
    VXUINT32 segment = m_streamSegment;
    if (segment == ZIP_OVERFLOW16 && values.remaining() >= sizeof segment)
        segment = values.u32le();
    setStreamPosition(offset, segment, VX_ITEM_POSITION_DATA);
}

VXString ZipArchiveItem::decodeText(VXBytes bytes, VXUINT32 codePage, StoredTextPtr& stored)
{
    constexpr VXBYTE kFirstNonAscii = 0x80;
    VXString text = vxZipDecodeText(bytes, codePage);
    const bool isPlain = std::ranges::all_of(bytes, [](VXBYTE byte) { return byte != 0 && byte < kFirstNonAscii; });
    if (!isPlain && !std::ranges::equal(vxZipEncodeText(text.view(), codePage), bytes))
        stored = std::make_shared<StoredText>(StoredText{VXBuffer(bytes), text});
    return text;
}

void ZipArchiveItem::pinStoredName()
{
    if (const StoredTextPtr& stored = storedName())
        m_seldom->storedName = std::make_shared<StoredText>(StoredText{stored->bytes, getPath()});
}

std::optional<VXBytes> ZipArchiveItem::undecodedName() const
{
    const StoredTextPtr& stored = storedName();
    return stored ? std::optional(stored->bytes.bytes()) : std::nullopt;
}

VXUINT32 ZipArchiveItem::skipLocalHeader(VXStream* stream, bool checkFlags) const
{
    constexpr VXUINT16 kCriticalFlags = ZIP_FLAG_STRONG_ENCRYPTED | ZIP_FLAG_PATCH;
    const LocalHeaderOutline header = seekLocalHeader(stream, *this);
    VX_RAISE_IF(checkFlags && ((header.generalFlags ^ m_generalFlags) & kCriticalFlags), VX_E_ZIP_LOCAL_HEADER,
                "(generalFlags & criticalFlags) != (m_generalFlags & criticalFlags)");
    return ZIP_LOCAL_HEADER_SIZE + readLocalFields(stream, header.nameSize + header.extraSize).size();
}

void ZipArchiveItem::skipMatchingLocalHeader(VXStream* stream) const
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "pStream == __null");
    const auto offset = static_cast<VXINT64>(getStreamOffset(VX_ITEM_POSITION_DATA));
    VX_RAISE_IF(offset < 0, VX_E_ZIP_LOCAL_HEADER);
    stream->seek(offset, VX_SEEK_DIR_BEGIN, getStreamSegment(VX_ITEM_POSITION_DATA));
    const ZipArchiveItemPtr local = create();
    local->readLocalHeader(stream, 0, VX_CP_OEM);
    VX_RAISE_IF(!agreesWith(*local), VX_E_ZIP_LOCAL_HEADER, "local header disagrees with the central one");
}

bool ZipArchiveItem::agreesWith(const ZipArchiveItem& local) const
{
    // A link target taken out of the data has left the entry's values as its central header gave them.
    const StoredLink central = hasStoredLinkTarget() ? *m_seldom->storedLink
                                                     : StoredLink{m_size, m_compressSize, storedCheckSum(),
                                                                  m_compressMethodID, m_generalFlags};
    constexpr VXUINT16 kCriticalFlags = ZIP_FLAG_STRONG_ENCRYPTED | ZIP_FLAG_PATCH;
    if ((local.m_generalFlags ^ central.generalFlags) & kCriticalFlags)
        return false;
    // A masked local header hides what only the directory tells.
    if ((local.m_generalFlags | central.generalFlags) & ZIP_FLAG_ENCRYPT_CENTRAL)
        return true;
    const auto localAes = local.findExtraField(ZIP_EXTRA_WINZIP_AES);
    const auto aes = findExtraField(ZIP_EXTRA_WINZIP_AES);
    // A folder holds nothing to expand, and reading its header has made it stored; the methods are compared as the
    // headers store them, as one header may make a folder of the entry where the other does not.
    const bool folders = hasFlag(VX_ITEM_FLAG_FOLDER) && local.hasFlag(VX_ITEM_FLAG_FOLDER);
    const VXUINT16 method = hasStoredLinkTarget() ? central.compressMethodID : storedMethod();
    if ((!folders && local.storedMethod() != method) || localAes.has_value() != aes.has_value() ||
        (aes && !std::ranges::equal(*aes, *localAes)))
        return false;

    if (m_hasStoredNameCheck && local.m_hasStoredNameCheck && !namesAgree(local))
        return false;

    // Where a data descriptor follows the data, the local header may hold zeros.
    if ((local.m_generalFlags | central.generalFlags) & ZIP_FLAG_DATA_DESCRIPTOR)
        return true;
    return local.getCompressSize() == central.compressSize && local.getSize() == central.size &&
           local.m_checkSum == central.checkSum;
}

/// The name as both headers store it: the one that the tree shows may have been decoded, renamed or moved. A Unicode
/// record only spells again the name that its header stores: writers that give both headers the same record may
/// store the name in another code page in each, and two records made for their headers' names must give the same
/// text. A record in one header alone, one made for other bytes, or one of another version, is passed over, and the
/// bytes decide. The reader of a pipe holds each central header against its local one by the same rule.
bool ZipArchiveItem::namesAgree(const ZipArchiveItem& local) const
{
    if (m_hasUnicodeName && local.m_hasUnicodeName && local.m_unicodeNameCheck == m_unicodeNameCheck)
        return true;
    if (m_unicodeNameApplies && local.m_unicodeNameApplies)
        return false;
    return local.m_storedNameCheck == m_storedNameCheck;
}

void ZipArchiveItem::takeCentralRecords(const ZipArchiveItem& central)
{
    m_versionCreatedBy = central.m_versionCreatedBy;
    m_internalAttributes = central.m_internalAttributes;
    m_attributes = central.m_attributes;
    m_storedAttributes = central.m_storedAttributes;
    m_loadedAttributes = central.m_loadedAttributes;
    m_hasStoredAttributes = central.m_hasStoredAttributes;
    m_extraData = central.m_extraData;
    if (central.storedComment())
        seldom().storedComment = central.storedComment();
    assignComment(central.comment());
    setFlags(isLink() != VX_LINK_NONE ? VX_ITEM_FLAG_LINK : 0, VX_ITEM_FLAG_LINK);
}

void ZipArchiveItem::takeLocalFields(const ZipArchiveItem& local)
{
    // A descriptor that only the local header announces may be missing: the central header gives the sizes.
    if (!(local.m_generalFlags & ZIP_FLAG_DATA_DESCRIPTOR))
        changeGeneralFlags(0, ZIP_FLAG_DATA_DESCRIPTOR);
}

void ZipArchiveItem::makeFile()
{
    const auto asFile = [](VXUINT32 attributes) {
        attributes &= ~VX_ATTR_DIRECTORY;
        const VXUINT32 mode = vxModeOfAttributes(attributes);
        return S_ISDIR(mode) ? (attributes & ~vxAttributesOfMode(S_IFMT)) | vxAttributesOfMode(S_IFREG) : attributes;
    };
    BaseArchiveItem::setAttributes(asFile(getRawAttributes()));
    m_storedAttributes = asFile(m_storedAttributes);
    m_loadedAttributes = getRawAttributes();
}

void ZipArchiveItem::storeNoMode()
{
    // Made on MS-DOS, whose attributes hold no mode.
    m_versionCreatedBy = vxZipVersionOf(m_versionCreatedBy);
    m_storedAttributes = getRawAttributes() & VX_ATTR_DIRECTORY;
    m_loadedAttributes = getRawAttributes();
    m_hasStoredAttributes = true;
}

VXUINT32 ZipArchiveItem::readLocalExtraData(VXStream* stream, VXBuffer& extra) const
{
    const LocalHeaderOutline header = seekLocalHeader(stream, *this);
    extra = VXBuffer(readLocalFields(stream, header.nameSize + header.extraSize).bytes().last(header.extraSize));
    return extra.size();
}

VXUINT32 ZipArchiveItem::readDataDescriptor(VXStream* stream, bool zip64)
{
    VXBuffer descriptor;
    if (!readDescriptorInto(descriptor, stream, zip64))
        return 0;
    takeDescriptorFields(descriptor, zip64);
    return descriptor.size();
}

VXUINT32 ZipArchiveItem::readDataDescriptor(VXStream* stream, bool zip64, const ZipArchiveItem& described)
{
    VXBuffer descriptor;
    if (!readDescriptorInto(descriptor, stream, zip64))
        return 0;
    takeDescriptorFields(descriptor, zip64);
    const auto exceeds32 = [](VXUINT64 size) { return size >= ZIP_OVERFLOW32; };
    const bool sameSizes = getCompressSize() == described.getCompressSize() && getSize() == described.getSize();
    // The wide fields begin as the narrow ones do and are longer by their high halves.
    constexpr VXUINT32 kWider = vxZipDescriptorSize(true) - vxZipDescriptorSize(false);
    if (!zip64 && !sameSizes && (exceeds32(described.getCompressSize()) || exceeds32(described.getSize())) &&
        vxZipReadInto(descriptor, stream, kWider))
        takeDescriptorFields(descriptor, true);
    return descriptor.size();
}

bool ZipArchiveItem::readDescriptorInto(VXBuffer& descriptor, VXStream* stream, bool zip64)
{
    if (!vxZipReadInto(descriptor, stream, vxZipDescriptorSize(zip64)))
        return false;
    return !ByteReader(descriptor).startsWith(ZIP_DATA_DESCRIPTOR_SIG) ||
           vxZipReadInto(descriptor, stream, ZIP_SIG_SIZE);
}

void ZipArchiveItem::takeDescriptorFields(const VXBuffer& descriptor, bool zip64)
{
    const bool hasSignature = ByteReader(descriptor).startsWith(ZIP_DATA_DESCRIPTOR_SIG);
    ByteReader fields(descriptor.bytes().subspan(hasSignature ? ZIP_SIG_SIZE : 0, vxZipDescriptorSize(zip64)));
    m_checkSum = fields.u32le();
    setCompressSize(zip64 ? fields.u64le() : fields.u32le());
    setSize(zip64 ? fields.u64le() : fields.u32le());
}
