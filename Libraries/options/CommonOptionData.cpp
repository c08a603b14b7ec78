#include "options/CommonOptionData.h"

#include "options/BuiltInEntries.h"
#include "options/DefaultCertificates.h"

#include <algorithm>

VXPtr<CommonOptionData> CommonOptionData::create(VX_OPTION_TYPE type, VXSession* session, VXCertificateSearch* search)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER);
    return vxMake<CommonOptionData>(type, session, search);
}

CommonOptionData::CommonOptionData(VX_OPTION_TYPE type, VXSession* session, VXCertificateSearch* search)
    : m_type(type), m_source(session, search), m_create(type), m_extract(type), m_encrypt(type, false),
      m_encryptPGP(type, true), m_sign(false), m_signPGP(true), m_sfx(vxMake<SfxOptionData>(type)),
      m_certConfig(vxMake<CertConfigData>(type))
{
    defineCreationSwitches();
    defineCreationValues();
    defineCreationObjects();
    defineEncryption();
    defineOpenPGPEncryption();
    definePassphraseRules();
    defineSigning();
    defineExtraction();
    defineGeneral();
    reset();
}

void* CommonOptionData::getInterface(VXUINT32 id)
{
    if (void* own = OptionSet::getInterface(id))
        return own;
    switch (id) {
    case VX_IID_COMPRESS_PROFILE:
        return vx_qi<VXCompressProfile>(m_defaultCompressProfile);
    case VX_IID_CERTIFICATE_SEARCH:
        return m_source.search().getInterface(id);
    case VX_IID_SFX_OPTIONS:
    case VX_IID_ZIP_SFX_OPTIONS:
    case VX_IID_SFX_OPTION_DATA:
        return m_sfx->getInterface(id);
    case VX_IID_CERT_CONFIG_DATA:
        return m_certConfig->getInterface(id);
    default:
        return m_source.session()->getInterface(id);
    }
}

VXUINT32 CommonOptionData::getObject(VXUINT32 id, void** value)
{
    m_revealedPassphrase.release();
    return OptionSet::getObject(id, value);
}

void CommonOptionData::reset()
{
    m_fipsMode = vxGetDefaultFIPS();
    m_pkcs11 = 0;
    validateFilters(*this);
    validateCompressProfiles(*this);
    m_defaultCompressProfile = findCompressProfile(VX_PROFILE_NORMAL);
    m_encrypt.reset();
    m_encryptPGP.reset();
    m_sign.reset();
    m_signPGP.reset();
    m_create.reset(*this);
    m_extract.reset(*this);
    m_sfx->reset();
    m_certConfig->reset();
    m_dirty = true;
}

void CommonOptionData::addFilter(VXItemFilter* filter, VXUINT32 type)
{
    VX_RAISE_IF(!filter, VX_E_INVALID_PARAMETER);
    m_filters.push_back({filter, type});
}

VXItemFilterPtr CommonOptionData::findFilter(VXCSTR name, VXUINT32 type)
{
    const auto match = std::ranges::find_if(m_filters, [&](const ItemFilterData& record) {
        return record.type == type && VXString::compare(record.filter->getName(), name) == 0;
    });
    return match == m_filters.end() ? nullptr : match->filter;
}

VXUINT32 CommonOptionData::getFilterCount(VXUINT32 type)
{
    return static_cast<VXUINT32>(std::ranges::count(m_filters, type, &ItemFilterData::type));
}

VXItemFilterPtr CommonOptionData::getFilter(VXUINT32 index, VXUINT32 type)
{
    for (const ItemFilterData& record : m_filters) {
        if (record.type == type && index-- == 0)
            return record.filter;
    }
    return {};
}

void CommonOptionData::removeFilter(VXItemFilter* filter, VXUINT32 type)
{
    VX_RAISE_IF(!filter, VX_E_INVALID_PARAMETER);
    const auto match = std::ranges::find_if(
        m_filters, [&](const ItemFilterData& record) { return record.type == type && record.filter == filter; });
    if (match != m_filters.end())
        m_filters.erase(match);
}

void CommonOptionData::addCompressProfile(VXCompressProfile* profile)
{
    VX_RAISE_IF(!profile, VX_E_INVALID_PARAMETER);
    if (!findCompressProfile(profile->getName()))
        m_compressProfiles.push_back({profile});
}

VXPtr<VXCompressProfile> CommonOptionData::findCompressProfile(VXCSTR name)
{
    const auto match = std::ranges::find_if(m_compressProfiles, [&](const CompressProfileData& record) {
        return VXString::compare(record.profile->getName(), name) == 0;
    });
    return match == m_compressProfiles.end() ? nullptr : match->profile;
}

VXPtr<VXCompressProfile> CommonOptionData::getCompressProfile(VXUINT32 index)
{
    VX_RAISE_IF(index >= getCompressProfileCount(), VX_E_INVALID_PARAMETER);
    return m_compressProfiles[index].profile;
}

void CommonOptionData::removeCompressProfile(VXCompressProfile* profile)
{
    VX_RAISE_IF(!profile, VX_E_INVALID_PARAMETER);
    std::erase_if(m_compressProfiles, [&](const CompressProfileData& record) { return record.profile == profile; });
}

VXBOOL CommonOptionData::isCreateOptionEnabled(VXUINT32 option)
{
    if (option == VX_CREATE_OPTION_SIGN)
        return canSign();
    return (option == VX_CREATE_OPTION_STRONG_ENCRYPTION || option == VX_CREATE_OPTION_RECIPIENTS) &&
           !(m_create.flags & CreateProfileData::kLegacyCompatible);
}

bool CommonOptionData::canSign()
{
    using enum CreateProfileData::Flags;
    constexpr VXUINT32 kAllowsOpenPGPSigner =
        kLegacyCompatible | kRecurse | kUtf8Names | kExtendedAttributes | kCompressDirectory | kForceSpan;

    const bool hasSigner = m_sign.signer.get(m_source);
    if (m_fipsMode == VX_FIPS_MODE_ON)
        return hasSigner && hasFIPSSigningHash();
    return hasSigner || ((m_create.flags & kAllowsOpenPGPSigner) && m_signPGP.signer.get(m_source));
}

void CommonOptionData::verifyCertificates()
{
    const DefaultCertificates recipients(m_source, m_encrypt, VX_KEY_USAGE_KEY_ENCIPHERMENT);
    m_dirty |= recipients.verify(m_encrypt.recipient);
    m_dirty |= recipients.verifyOpenPGP(m_encryptPGP.recipient);

    const DefaultCertificates signers(m_source, m_sign, VX_KEY_USAGE_DIGITAL_SIGNATURE);
    m_dirty |= signers.verify(m_sign.signer);
    m_dirty |= signers.verifyOpenPGP(m_signPGP.signer);
}

void CommonOptionData::setSessionFlags()
{
    const bool checksRevocation = ((m_encrypt.flags | m_sign.flags) & CertificateRules::kCheckRevocation) ||
                                  (m_extract.flags & ExtractProfileData::kCheckRevocation);
    const VXUINT32 methods = checksRevocation ? m_encrypt.crlFlags & VX_SESSION_REVOCATION_MASK : 0;
    m_source.session()->setFlags(methods, VX_SESSION_REVOCATION_MASK & ~methods);
    if (m_fipsMode == VX_FIPS_MODE_ON)
        m_source.session()->setFlags(VX_SESSION_FIPS140, 0);
}

void CommonOptionData::initOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 flags)
{
    if (flags & VX_INIT_OPENPGP) {
        if (archive)
            initOpenPGPOptions(*archive);
        if (item)
            m_encryptPGP.initOptions(m_source, *item);
    } else {
        initZipOptions(archive, item, flags);
    }
    if (flags & VX_INIT_EXTRACT)
        m_extract.initOptions(archive, item);
}

void CommonOptionData::initZipOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 flags)
{
    const bool creates = flags & VX_INIT_CREATE;
    if (creates)
        m_create.initOptions(archive, item, flags);

    if ((flags & VX_INIT_ENCRYPT) || (creates && (m_create.flags & CreateProfileData::kEncrypt))) {
        if (item)
            m_encrypt.initOptions(m_source, *item);
        auto* const directory = vx_qi<VXArchiveOptionsCD>(archive);
        if (directory && (m_create.flags & CreateProfileData::kEncryptDirectory))
            initDirectoryEncryption(*directory);
    }
    if ((flags & VX_INIT_SIGN) || (creates && (m_create.flags & CreateProfileData::kSign)))
        m_sign.initOptions(m_source, archive, item, flags);
}

void CommonOptionData::initDirectoryEncryption(VXArchiveOptionsCD& directory) const
{
    if (m_encrypt.algorithm <= VX_ENCRYPT_METHOD_AE2) {
        directory.setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
        return;
    }
    const VXCompressMethod method = m_create.compressMethod();
    directory.setEncryptMethod(m_encrypt.method(), m_encrypt.keyLength, m_encrypt.options);
    directory.setCompressMethodID(method.getMethodID(), method.getLevel(), method.getOptions());
}

void CommonOptionData::initOpenPGPOptions(VXArchiveOptions& archive)
{
    auto* const encrypted = vx_qi<VXArchiveOptionsCD>(&archive);
    if (encrypted && (m_create.flags & CreateProfileData::kEncrypt))
        encrypted->setEncryptMethod(m_encryptPGP.method(), m_encryptPGP.keyLength, m_encryptPGP.options);

    archive.clearSignatureList();
    if (m_create.flags & CreateProfileData::kSign)
        m_signPGP.addSigner(m_source, archive);
    if (m_create.flags & CreateProfileData::kArmor)
        archive.setFlags(archive.getFlags() | VX_ARCHIVE_OPTION_ARMOR);
}
