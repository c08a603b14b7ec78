// The element "common" of the options file.

#include "options/BuiltInEntries.h"
#include "options/CommonOptionData.h"
#include "options/FieldTable.h"

#include <algorithm>

namespace {

constexpr NAME_CODE kFIPSNames[] = {
    {"disable", VX_FIPS_MODE_OFF},
    {"enable", VX_FIPS_MODE_ON},
};

constexpr const char* kGroupFileElement = "group_file";
constexpr const char* kSfxElement = "sfx_option";
constexpr const char* kDefaultAttribute = "default";

/// An element that holds a list of records.
struct ListElement {
    const char* name;
    const char* childName;
};

constexpr ListElement kFilterList{"filter_list", "filter"};
constexpr ListElement kCompressList{"compress_profile_list", "compress_profile"};

/// A list of which only the first child counts, whatever its name.
struct ProfileList {
    VXXMLElementPtr findProfile(const VXXMLElement& common) const
    {
        const VXXMLElementPtr list = common.findElement(name);
        return list ? list->getElement(0) : nullptr;
    }

    VXXMLElementPtr findOrAddProfile(VXXMLElement& common) const
    {
        const VXXMLElementPtr list = common.addElement(name, true);
        list->addAttribute(kDefaultAttribute, profileName);
        const VXXMLElementPtr first = list->getElement(0);
        return first ? first : list->addElement(childName, false);
    }

    const char* name;
    const char* childName;
    const char* profileName;
};

constexpr ProfileList kEncryptList{"encrypt_profile_list", "encrypt_profile", EncryptProfileData::kName};
constexpr ProfileList kEncryptPGPList{"encrypt_pgp_profile_list", "encrypt_profile", EncryptProfileData::kName};
constexpr ProfileList kSignList{"sign_profile_list", "sign_profile", SignProfileData::kName};
constexpr ProfileList kSignPGPList{"sign_pgp_profile_list", "sign_profile", SignProfileData::kName};
constexpr ProfileList kCreateList{"create_profile_list", "create_profile", CreateProfileData::kName};
constexpr ProfileList kExtractList{"extract_profile_list", "extract_profile", ExtractProfileData::kName};

/// Writes each record into the child that it came from, so that unknown content survives, or else into a new one.
/// Children that belong to no record any more are removed.
template <class Record>
void saveRecords(VXXMLElement& list, const char* childName, std::vector<Record>& records, VXUINT32 flags)
{
    const bool fresh = flags & VX_OPTIONS_FRESH_DOCUMENT;
    for (const VXXMLElementPtr& child : list.getElements(childName)) {
        const auto owns = [&](const Record& record) { return child->isSameElement(record.element); };
        if (fresh || std::ranges::none_of(records, owns))
            child->remove();
    }
    for (Record& record : records) {
        const bool isListed = record.element && list.isSameElement(record.element->getParent());
        const VXXMLElementPtr child = isListed ? record.element : list.addElement(childName, false);
        record.saveXML(*child);
        if (!fresh)
            record.element = child;
    }
}

} // namespace

struct CommonOptionData::Layout {
    static constexpr FieldTable kFields{
        Field("fips140", &CommonOptionData::m_fipsMode, codec::Keyword{kFIPSNames}),
        Field("pkcs11", &CommonOptionData::m_pkcs11, codec::kDecimal).whenMissing(0),
    };
    static constexpr FieldTable kGroupFileFields{
        Field("name", &CommonOptionData::m_groupFile, codec::kUtf8).whenMissing(nullptr),
    };
};

void CommonOptionData::loadXML(const VXXMLElement& element, VXUINT32 flags)
{
    m_dirty = false;
    Layout::kFields.load(*this, element);
    if (const auto groupFile = element.findElement(kGroupFileElement))
        Layout::kGroupFileFields.load(*this, *groupFile);
    loadFilters(element);
    loadCompressProfiles(element);

    if (const auto profile = kEncryptList.findProfile(element))
        m_encrypt.loadXML(*profile);
    if (const auto profile = kEncryptPGPList.findProfile(element))
        m_encryptPGP.loadXML(*profile);
    if (const auto profile = kSignList.findProfile(element))
        m_sign.loadXML(*profile);
    if (const auto profile = kSignPGPList.findProfile(element))
        m_signPGP.loadXML(*profile);
    if (const auto profile = kCreateList.findProfile(element))
        m_create.loadXML(*profile, *this);
    if (m_fipsMode != VX_FIPS_MODE_OFF)
        creationFlag(CreateProfileData::kLegacyCompatible).set(false);
    if (const auto profile = kExtractList.findProfile(element))
        m_extract.loadXML(*profile, *this);

    if (const auto sfx = element.findElement(kSfxElement))
        m_sfx->loadXML(*sfx);
    if (const auto certConfig = element.findElement(CertConfigData::kElementName))
        m_certConfig->loadXML(*certConfig, flags);
}

void CommonOptionData::loadFilters(const VXXMLElement& element)
{
    m_filters.clear();
    if (const auto list = element.findElement(kFilterList.name)) {
        for (const VXXMLElementPtr& child : list->getElements(kFilterList.childName))
            m_filters.push_back(ItemFilterData::loadXML(child));
    }
    m_dirty |= validateFilters(*this);

    relink(m_create.asciiFilter, VX_FILTER_TYPE_ASCII);
    relink(m_create.binaryFilter, VX_FILTER_TYPE_BINARY);
    relink(m_create.selectFilter, VX_FILTER_TYPE_ADD);
    relink(m_extract.selectFilter, VX_FILTER_TYPE_EXTRACT);
}

void CommonOptionData::loadCompressProfiles(const VXXMLElement& element)
{
    m_compressProfiles.clear();
    VXPtr<VXCompressProfile> namedDefault;
    if (const auto list = element.findElement(kCompressList.name)) {
        const VXString defaultName = fromUTF8(list->getAttributeValue(kDefaultAttribute));
        for (const VXXMLElementPtr& child : list->getElements(kCompressList.childName)) {
            const auto& profile = m_compressProfiles.emplace_back(CompressProfileData::loadXML(child, *this)).profile;
            if (!defaultName.isEmpty() && defaultName == profile->getName())
                namedDefault = profile;
        }
    }
    m_dirty |= validateCompressProfiles(*this);

    relink(m_create.compressProfile);
    relink(m_defaultCompressProfile);
    if (namedDefault)
        m_defaultCompressProfile = namedDefault;
}

// Only listed objects are saved, so a reference to one from before the load moves to its listed namesake.

void CommonOptionData::relink(VXItemFilterPtr& filter, VXUINT32 type)
{
    if (const auto listed = filter ? findFilter(filter->getName(), type) : nullptr)
        filter = listed;
}

void CommonOptionData::relink(VXPtr<VXCompressProfile>& profile)
{
    if (const auto listed = profile ? findCompressProfile(profile->getName()) : nullptr)
        profile = listed;
}

void CommonOptionData::saveXML(VXXMLElement& element, VXUINT32 flags)
{
    Layout::kFields.save(*this, element);
    Layout::kGroupFileFields.save(*this, *element.addElement(kGroupFileElement, true));
    saveRecords(*element.addElement(kFilterList.name, true), kFilterList.childName, m_filters, flags);

    const VXXMLElementPtr compressList = element.addElement(kCompressList.name, true);
    if (m_defaultCompressProfile && m_defaultCompressProfile->getName())
        compressList->addAttribute(kDefaultAttribute, toUTF8(m_defaultCompressProfile->getName()).c_str());
    saveRecords(*compressList, kCompressList.childName, m_compressProfiles, flags);

    m_encrypt.saveXML(*kEncryptList.findOrAddProfile(element), flags);
    m_encryptPGP.saveXML(*kEncryptPGPList.findOrAddProfile(element), flags);
    m_sign.saveXML(*kSignList.findOrAddProfile(element), flags);
    m_signPGP.saveXML(*kSignPGPList.findOrAddProfile(element), flags);
    m_create.saveXML(*kCreateList.findOrAddProfile(element));
    m_extract.saveXML(*kExtractList.findOrAddProfile(element));
    m_sfx->saveXML(*element.addElement(kSfxElement, true));
    m_certConfig->saveXML(*element.addElement(CertConfigData::kElementName, true));
}
