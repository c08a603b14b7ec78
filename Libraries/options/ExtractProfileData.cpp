#include "options/ExtractProfileData.h"

#include "options/BuiltInEntries.h"
#include "options/ProfileFields.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXExtractArchive.h>

namespace {

using Profile = ExtractProfileData;

/// A flag for extracting that only means something on a file system with alternate streams.
constexpr VXUINT32 kExtractNativeAltStreams = 0x20;

constexpr NAME_CODE kModeNames[] = {
    {"all", VX_PROCESS_MODE_ALL},
    {"freshen", VX_PROCESS_MODE_FRESHEN},
    {"update", VX_PROCESS_MODE_UPDATE},
};

constexpr FieldTable kFields{
    FixedField{"name", Profile::kName},
    FixedField{"description", "{1547-default}"},
    Field("mode", &Profile::mode, codec::Keyword{kModeNames}),
    Field("alt_stream", &Profile::altStream, codec::Number{.mask = Profile::kAltStreamMask}, VX_ALT_STREAM_MODE_NATIVE),
    Field("attribute_add", &Profile::attributeAdd, codec::kHex),
    Field("attribute_mask", &Profile::attributeMask, codec::kHex, Profile::kDefaultAttributeMask),
    Field("eol", &Profile::eol, codec::Keyword{kEOLNames}),
    Field("extended_attrib", &Profile::extendedAttributes, codec::Number{.mask = 1}, true),
    Field("overwrite", &Profile::overwrite, codec::Keyword{kOverwriteNames}, VX_OVERWRITE_PROMPT),
    Field("time_mask", &Profile::timeMask, codec::Number{.base = 16, .mask = VXUINT16_MAX}, Profile::kDefaultTimeMask),
    Field("flags", &Profile::flags, codec::kHex, Profile::kKeepPaths),
    Field("select_filter", &Profile::selectFilter, codec::FilterName{VX_FILTER_TYPE_EXTRACT}).whenMissing(nullptr),
};

} // namespace

void ExtractProfileData::reset(VXCommonOptionData& options)
{
    kFields.reset(*this);
    resetSelectFilter(options);
}

void ExtractProfileData::resetSelectFilter(VXCommonOptionData& options)
{
    selectFilter =
        optionType == VX_OPTION_TYPE_CLI ? options.findFilter(kAdvancedFilterName, VX_FILTER_TYPE_EXTRACT) : nullptr;
}

void ExtractProfileData::loadXML(const VXXMLElement& element, VXCommonOptionData& options)
{
    reset(options);
    kFields.load(*this, element, {.options = &options});
}

void ExtractProfileData::saveXML(VXXMLElement& element) const
{
    kFields.save(*this, element);
}

void ExtractProfileData::initOptions(VXArchiveOptions* archive, VXItemOptions* item) const
{
    if (archive) {
        archive->setExtraData(withBits(archive->getExtraData(), VX_EXTRA_DATA_ATTRIBUTES, extendedAttributes != 0));
        archive->setFlags(withBits(archive->getFlags(), VX_ARCHIVE_OPTION_USE_PGP_NAME, flags & kUsePGPName));
    }
    if (!item)
        return;
    item->setOptionFlags(mapBits(item->getOptionFlags(), flags,
                                 {{kLowerCase, VX_ITEM_OPTION_LOWER_CASE},
                                  {kUpperCase, VX_ITEM_OPTION_UPPER_CASE},
                                  {kRestoreUser, VX_ITEM_OPTION_USER_ID},
                                  {kRestoreGroup, VX_ITEM_OPTION_GROUP_ID},
                                  {kSymbolicLinks, VX_ITEM_OPTION_FOLLOW_SYMLINKS},
                                  {kHardLinks, VX_ITEM_OPTION_HARD_LINKS}}));
    item->setAttributeAdd(attributeAdd);
    item->setAttributeMask(attributeMask);
    item->setEOLMode(static_cast<VX_EOL>(eol));
    item->setTimeMask(static_cast<VXUINT16>(timeMask));
    item->setProcessMode(static_cast<VX_PROCESS_MODE>(mode));
    item->setOverwrite(static_cast<VX_OVERWRITE>(overwrite));
}

VXItemFilter* ExtractProfileData::getExtractFileFilter()
{
    m_extractFileFilter = copyFilter(selectFilter);
    return m_extractFileFilter;
}

VXUINT32 ExtractProfileData::getExtractFileFlags() const
{
    VXUINT32 extractFlags =
        mapBits(VXUINT32{0}, flags, {{kKeepPaths, VX_EXTRACT_KEEP_PATH}, {kRecurse, VX_EXTRACT_RECURSE}});
    extractFlags |= optionType == VX_OPTION_TYPE_CLI ? VX_EXTRACT_NO_FOLDER_PROMPT : VX_EXTRACT_RECURSE;
    extractFlags = withBits(extractFlags, kExtractNativeAltStreams, altStream == VX_ALT_STREAM_MODE_NATIVE);
    return withBits(extractFlags, VX_EXTRACT_ALT_STREAMS, altStream == VX_ALT_STREAM_MODE_ALL);
}
