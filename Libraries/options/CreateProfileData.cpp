#include "options/CreateProfileData.h"

#include "options/BuiltInEntries.h"
#include "options/EncryptProfileData.h"
#include "options/ProfileFields.h"
#include "options/SignProfileData.h"

#include <Arcavel/VXCreateArchive.h>

namespace {

using Profile = CreateProfileData;

// What the oldest readers can cope with.
constexpr VXUINT64 kLegacyItemLimit = 16383;
constexpr VXUINT64 kLegacySizeLimit = INT32_MAX;

// Flags for adding that the engine of this platform has no use for.
constexpr VXUINT32 kAddSearchSubfolders = 0x10;
constexpr VXUINT32 kAddAltStreams = 0x20;

constexpr NAME_CODE kModeNames[] = {
    {"all", VX_ADD_MODE_ALL},
    {"freshen", VX_ADD_MODE_FRESHEN},
    {"incremental", VX_ADD_MODE_INCREMENTAL},
    {"-incremental", VX_ADD_MODE_DIFFERENTIAL},
    {"update", VX_ADD_MODE_UPDATE},
    {"archive", VX_ADD_MODE_ARCHIVE},
};

constexpr NAME_CODE kArchiveDateNames[] = {
    {"current", VX_ARCHIVE_DATE_NONE},
    {"newest", VX_ARCHIVE_DATE_NEWEST},
    {"oldest", VX_ARCHIVE_DATE_OLDEST},
    {"original", VX_ARCHIVE_DATE_RETAIN},
};

constexpr NAME_CODE kDiskFormatNames[] = {
    {"none", VX_DISK_FMT_NONE},
    {"format", VX_DISK_FMT_FULL},
    {"quick", VX_DISK_FMT_QUICK},
    {"wipe", VX_DISK_FMT_WIPE},
};

constexpr NAME_CODE kNameConvertNames[] = {
    {"none", VX_NAME_CONVERT_NONE},
    {"dos", VX_NAME_CONVERT_DOS},
    {"os2", VX_NAME_CONVERT_OS2},
};

constexpr NAME_CODE kOpenWriteNames[] = {
    {"never", VX_OPEN_WRITE_NEVER},
    {"prompt", VX_OPEN_WRITE_PROMPT},
    {"all", VX_OPEN_WRITE_ALL},
};

constexpr NAME_CODE kPathStorageNames[] = {
    {"none", VX_PATH_STORE_NONE},
    {"relative", VX_PATH_STORE_RELATIVE},
    {"specify", VX_PATH_STORE_SPECIFY},
    {"full", VX_PATH_STORE_FULL},
};

/// A listed compression profile, by its name.
struct CompressProfileName {
    using Value = VXPtr<VXCompressProfile>;
    using Literal = std::nullptr_t;

    bool decode(const char* text, Value& value, const LoadContext& context) const
    {
        value = *text ? context.options->findCompressProfile(fromUTF8(text)) : nullptr;
        return value.isValid();
    }
    codec::Text encode(const Value& value) const
    {
        return value ? codec::Text(toUTF8(value->getName())) : std::nullopt;
    }
};

constexpr FieldTable kFields{
    FixedField{"name", Profile::kName},
    FixedField{"description", "{1545-default}"},
    Field("mode", &Profile::mode, codec::Keyword{kModeNames}),
    Field("alt_stream", &Profile::altStream, codec::Number{.mask = 1}),
    Field("archive_date", &Profile::archiveDate, codec::Keyword{kArchiveDateNames}),
    Field("attribute_add", &Profile::attributeAdd, codec::kHex),
    Field("attribute_mask", &Profile::attributeMask, codec::kHex, VXUINT32_MAX),
    Field("disk_format", &Profile::diskFormat, codec::Keyword{kDiskFormatNames}),
    Field("eol", &Profile::eol, codec::Keyword{kEOLNames}),
    Field("name_convert", &Profile::nameConvert, codec::Keyword{kNameConvertNames}),
    Field("open_write", &Profile::openWrite, codec::Keyword{kOpenWriteNames}),
    Field("overwrite", &Profile::overwrite, codec::Keyword{kOverwriteNames}),
    Field("archive_each_overwrite", &Profile::archiveEachOverwrite, codec::Keyword{kOverwriteNames},
          VX_OVERWRITE_INCREMENT),
    Field("path_storage", &Profile::pathStorage, codec::Keyword{kPathStorageNames}),
    Field("segment_size", &Profile::segmentSize, codec::Number{.blank = VX_SEGMENT_SIZE_AUTO}, VX_SEGMENT_SIZE_AUTO),
    Field("flags", &Profile::flags, codec::kHex,
          Profile::kStoreFolders | Profile::kUtf8Names | Profile::kExtendedAttributes | Profile::kEncrypt),
    Field("compress_profile_ref", &Profile::compressProfile, CompressProfileName{}),
    FixedField{"encrypt_profile_ref", EncryptProfileData::kName},
    FixedField{"sign_profile_ref", SignProfileData::kName},
    Field("ascii_filter", &Profile::asciiFilter, codec::FilterName{VX_FILTER_TYPE_ASCII}).whenMissing(nullptr),
    Field("binary_filter", &Profile::binaryFilter, codec::FilterName{VX_FILTER_TYPE_BINARY}).whenMissing(nullptr),
    Field("select_filter", &Profile::selectFilter, codec::FilterName{VX_FILTER_TYPE_ADD}).whenMissing(nullptr),
};

VX_PROCESS_MODE processModeOf(VXUINT32 addMode)
{
    if (addMode == VX_ADD_MODE_FRESHEN)
        return VX_PROCESS_MODE_FRESHEN;
    return addMode == VX_ADD_MODE_UPDATE ? VX_PROCESS_MODE_UPDATE : VX_PROCESS_MODE_ALL;
}

} // namespace

VX_OVERWRITE CreateProfileData::defaultOverwrite() const
{
    return optionType == VX_OPTION_TYPE_CLI ? VX_OVERWRITE_ALWAYS : VX_OVERWRITE_PROMPT;
}

VX_PATH_STORE CreateProfileData::defaultPathStorage() const
{
    return optionType == VX_OPTION_TYPE_CLI ? VX_PATH_STORE_NONE : VX_PATH_STORE_RELATIVE;
}

void CreateProfileData::reset(VXCommonOptionData& options)
{
    kFields.reset(*this);
    flags = withBits(flags, kRecurse, optionType != VX_OPTION_TYPE_CLI);
    overwrite = defaultOverwrite();
    pathStorage = defaultPathStorage();
    compressProfile = options.getDefaultCompressProfile();
    asciiFilter = options.findFilter(kAsciiFilterName, VX_FILTER_TYPE_ASCII);
    binaryFilter = options.findFilter(kBinaryFilterName, VX_FILTER_TYPE_BINARY);
    selectFilter = options.findFilter(kStandardFilterName, VX_FILTER_TYPE_ADD);
}

void CreateProfileData::loadXML(const VXXMLElement& element, VXCommonOptionData& options)
{
    reset(options);
    kFields.load(*this, element, {.options = &options});
}

void CreateProfileData::saveXML(VXXMLElement& element) const
{
    kFields.save(*this, element);
}

VXCompressMethod CreateProfileData::compressMethod() const
{
    return compressProfile ? compressProfile->getCompressMethod() : VXCompressMethod();
}

void CreateProfileData::initOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 initFlags) const
{
    if (archive)
        fill(*archive, initFlags);
    if (item)
        fill(*item, initFlags);
    if (item && (flags & kLegacyCompatible))
        restrictToLegacy(*item);
}

void CreateProfileData::fill(VXArchiveOptions& archive, VXUINT32 initFlags) const
{
    const bool legacy = flags & kLegacyCompatible;
    archive.setArchiveDate(static_cast<VX_ARCHIVE_DATE>(archiveDate));
    archive.setExtraData(
        mapBits(VX_EXTRA_DATA_LOCAL, flags,
                {{kExtendedAttributes, VX_EXTRA_DATA_ATTRIBUTES}, {kLegacyCompatible, VX_EXTRA_DATA_LOCAL_ALL}}));
    archive.setSegmentSize(segmentSize);
    archive.setFormatOption(static_cast<VX_DISK_FMT>(diskFormat));
    archive.setFlags(withBits(archive.getFlags(), VX_ARCHIVE_OPTION_UTF8, flags & kUtf8Names));
    if (legacy || !signs(initFlags))
        archive.setAuthMethod(0);
    if (legacy) {
        archive.setItemLimit(kLegacyItemLimit);
        archive.setItemSizeLimit(kLegacySizeLimit);
    }

    auto* const directory = vx_qi<VXArchiveOptionsCD>(&archive);
    if (directory && (legacy || !encrypts(initFlags)))
        directory->setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
    if (directory && legacy)
        directory->setCompressMethodID(VX_COMPRESS_METHOD_STORE, 0, 0);
}

void CreateProfileData::fill(VXItemOptions& item, VXUINT32 initFlags) const
{
    const bool selectsFolders = selectFilter && (selectFilter->getIncludeFileTypes() & VX_FILE_TYPE_DIRECTORY);
    const VXUINT16 optionFlags = withBits(item.getOptionFlags(), VX_ITEM_OPTION_STORE_FOLDERS, selectsFolders) |
                                 VX_ITEM_OPTION_USER_ID | VX_ITEM_OPTION_GROUP_ID;
    item.setOptionFlags(mapBits(optionFlags, flags,
                                {{kLegacyCompatible, VX_ITEM_OPTION_UPPER_CASE},
                                 {kSymbolicLinks, VX_ITEM_OPTION_FOLLOW_SYMLINKS},
                                 {kHardLinks, VX_ITEM_OPTION_HARD_LINKS}}));
    item.setAttributeAdd(attributeAdd);
    item.setAttributeMask(attributeMask);
    item.setContentType(VX_CONTENT_UNKNOWN);
    item.setEOLMode(static_cast<VX_EOL>(eol));
    item.setNameConvert(static_cast<VX_NAME_CONVERT>(nameConvert));
    item.setOverwrite(static_cast<VX_OVERWRITE>(overwrite));
    item.setPathStorage(static_cast<VX_PATH_STORE>(pathStorage));
    item.setProcessMode(processModeOf(mode));

    const bool clearsArchiveBit = mode == VX_ADD_MODE_INCREMENTAL || mode == VX_ADD_MODE_ARCHIVE;
    item.setSaveActions(
        mapBits(withBits(item.getSaveActions(), VX_SAVE_ACTION_CLEAR_ARCHIVE_BIT, clearsArchiveBit), flags,
                {{kMove, VX_SAVE_ACTION_DELETE}, {kMoveEncrypted, VX_SAVE_ACTION_DELETE_IF_ENCRYPTED}}));
    if (compressProfile)
        item.setCompressProfile(compressProfile);
    if (!encrypts(initFlags))
        item.setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
    if (!signs(initFlags))
        item.setAuthMethod(0);
}

void CreateProfileData::restrictToLegacy(VXItemOptions& item) const
{
    item.setAuthMethod(0);
    const VXCompressMethod method = compressMethod();
    if (method != VXCompressMethod(VX_COMPRESS_METHOD_STORE) && method != VXCompressMethod())
        item.setCompressMethod(VXCompressMethod());
    item.setCompressProfile(nullptr);
    if (item.getEncryptMethod(nullptr, nullptr) > VX_ENCRYPT_METHOD_TRADITIONAL)
        item.setEncryptMethod(VX_ENCRYPT_METHOD_TRADITIONAL, 0, 0);
    item.setOptionFlags(VX_ITEM_OPTION_UPPER_CASE);
    item.setNameConvert(VX_NAME_CONVERT_DOS);
}

VXItemFilter* CreateProfileData::getAddFileFilter()
{
    m_addFileFilter = copyFilter(selectFilter);
    if (flags & kLegacyCompatible) {
        if (!m_addFileFilter)
            m_addFileFilter = vxCreateItemFilter();
        m_addFileFilter->setMaxSize(kLegacySizeLimit);
    }
    return m_addFileFilter;
}

VXUINT32 CreateProfileData::getAddFileFlags() const
{
    VXUINT32 addFlags = withBits(VX_ADD_USE_PATH, VX_ADD_RECURSE | kAddSearchSubfolders, flags & kRecurse);
    addFlags = withBits(addFlags, kAddAltStreams, altStream != 0);
    return withBits(addFlags, VX_ADD_SHARE_WRITE, openWrite != VX_OPEN_WRITE_NEVER);
}
