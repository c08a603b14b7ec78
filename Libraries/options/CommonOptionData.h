#pragma once

#include "options/CertConfigData.h"
#include "options/CompressProfileData.h"
#include "options/CreateProfileData.h"
#include "options/EncryptProfileData.h"
#include "options/ExtractProfileData.h"
#include "options/ItemFilterData.h"
#include "options/OptionSet.h"
#include "options/SfxOptionData.h"
#include "options/SignProfileData.h"

/// The settings that all programs share: the element "common". Each program's option set owns one and passes it the
/// ids that it does not know. Interfaces that none of its parts answers are asked of the session.
class CommonOptionData final
    : public OptionSet<VXInterface<CommonOptionData, VX_IID_COMMON_OPTION_DATA_IMPL, VXCommonOptionData>> {
public:
    static constexpr const char* kElementName = "common";

    /// Makes a search of its own when `search` is null. Opens no certificate store.
    static VXPtr<CommonOptionData> create(VX_OPTION_TYPE type, VXSession* session, VXCertificateSearch* search);
    CommonOptionData(VX_OPTION_TYPE type, VXSession* session, VXCertificateSearch* search);

    void* getInterface(VXUINT32 id) override;
    VXUINT32 getObject(VXUINT32 id, void** value) override;

    void addFilter(VXItemFilter* filter, VXUINT32 type) override;
    VXItemFilterPtr findFilter(VXCSTR name, VXUINT32 type) override;
    VXUINT32 getFilterCount(VXUINT32 type) override;
    VXItemFilterPtr getFilter(VXUINT32 index, VXUINT32 type) override;
    void removeFilter(VXItemFilter* filter, VXUINT32 type) override;

    void addCompressProfile(VXCompressProfile* profile) override;
    VXPtr<VXCompressProfile> findCompressProfile(VXCSTR name) override;
    VXUINT32 getCompressProfileCount() override { return static_cast<VXUINT32>(m_compressProfiles.size()); }
    VXPtr<VXCompressProfile> getCompressProfile(VXUINT32 index) override;
    void removeCompressProfile(VXCompressProfile* profile) override;
    VXPtr<VXCompressProfile> getDefaultCompressProfile() override { return m_defaultCompressProfile; }
    void setDefaultCompressProfile(VXCompressProfile* profile) override { m_defaultCompressProfile = profile; }

    void reset() override;
    VXBOOL isCreateOptionEnabled(VXUINT32 option) override;
    void verifyCertificates() override;

    /// After a load the set is dirty only if built-in filters or profiles had to be added.
    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }

    /// Replaces the two lists; other settings for which the element has no part stay as they are.
    void loadXML(const VXXMLElement& element, VXUINT32 flags);
    void saveXML(VXXMLElement& element, VXUINT32 flags);

    /// Hands the revocation methods, and FIPS mode when it is on, to the session.
    void setSessionFlags();
    /// Fills the options of one operation, either of which may be null, as the VX_INIT_OPTIONS say.
    void initOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 flags);

private:
    // CommonOptionTable.cpp
    void defineCreationSwitches();
    void defineCreationValues();
    void defineCreationObjects();
    void defineEncryption();
    void defineOpenPGPEncryption();
    void definePassphraseRules();
    void defineSigning();
    void defineExtraction();
    void defineGeneral();
    void defineCipher(VXUINT32 algorithmId, VXUINT32 keyLengthId, EncryptProfileData& profile);
    void defineKeyKinds(VXUINT32 passphraseId, VXUINT32 recipientsId, EncryptProfileData& profile);
    void defineCertificate(VXUINT32 id, CertificateReference& reference);
    void definePassphrase(VXUINT32 id, MaskedBytes& passphrase);
    void setEncryptDirectory(bool on);
    FlagBits creationFlag(VXUINT32 mask) { return {m_create.flags, mask}; }
    FlagBits extractionFlag(VXUINT32 mask) { return {m_extract.flags, mask}; }

    // CommonOptionFile.cpp
    void loadFilters(const VXXMLElement& element);
    void loadCompressProfiles(const VXXMLElement& element);
    void relink(VXItemFilterPtr& filter, VXUINT32 type);
    void relink(VXPtr<VXCompressProfile>& profile);

    // CommonOptionFIPS.cpp
    void setFIPSMode(VXUINT32 mode);
    void applyFIPSStatus(VXUINT32 set, VXUINT32 clear);
    void enableFIPS();
    bool verifyEncryptFIPS() const;
    bool verifySignatureFIPS() const;
    bool hasFIPSSigningHash() const;

    void initZipOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 flags);
    void initDirectoryEncryption(VXArchiveOptionsCD& directory) const;
    void initOpenPGPOptions(VXArchiveOptions& archive);
    bool canSign();

    const VX_OPTION_TYPE m_type;
    CertificateSource m_source;

    std::vector<ItemFilterData> m_filters;
    std::vector<CompressProfileData> m_compressProfiles;
    VXPtr<VXCompressProfile> m_defaultCompressProfile;
    CreateProfileData m_create;
    ExtractProfileData m_extract;
    EncryptProfileData m_encrypt;
    EncryptProfileData m_encryptPGP;
    SignProfileData m_sign;
    SignProfileData m_signPGP;
    const VXPtr<SfxOptionData> m_sfx;
    const VXPtr<CertConfigData> m_certConfig;
    VXUINT32 m_fipsMode = VX_FIPS_MODE_OFF;
    VXUINT32 m_pkcs11 = 0;
    VXString m_groupFile;
    VXSimpleSecureBuffer m_revealedPassphrase;

    struct Layout;
};
