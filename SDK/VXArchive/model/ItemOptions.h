#pragma once

#include "model/EncryptSettings.h"
#include "model/SignatureList.h"

#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXStat.h>

class ByteReader;

class ItemOptions final : public VXInterface<ItemOptions, VX_IID_ITEM_OPTIONS_IMPL, VXItemOptions> {
public:
    static VXPtr<VXItemOptions> create(VX_ARCHIVE_TYPE type);
    /// A copy that shares the profile and the recipient list of `source`.
    static VXPtr<VXItemOptions> create(VXItemOptions* source);

    ItemOptions();
    ~ItemOptions() override;

    void reset(VX_ARCHIVE_TYPE type) override;

    VXUINT16 getOptionFlags() const override { return m_values.optionFlags; }
    void setOptionFlags(VXUINT16 flags) override { m_values.optionFlags = flags; }
    VXUINT16 getAuthMethod() const override { return m_values.authMethod; }
    void setAuthMethod(VXUINT16 method) override { m_values.authMethod = static_cast<VXBYTE>(method); }
    VXUINT16 getSaveActions() const override { return m_values.saveActions; }
    void setSaveActions(VXUINT16 actions) override { m_values.saveActions = static_cast<VXBYTE>(actions); }
    VXUINT16 getTimeMask() const override { return m_values.timeMask; }
    void setTimeMask(VXUINT16 mask) override { m_values.timeMask = static_cast<VXBYTE>(mask); }
    VXUINT32 getAttributeMask() const override { return m_values.attributeMask; }
    void setAttributeMask(VXUINT32 mask) override { m_values.attributeMask = mask; }
    VXUINT32 getAttributeAdd() const override { return m_values.attributeAdd; }
    void setAttributeAdd(VXUINT32 attributes) override { m_values.attributeAdd = attributes; }

    using VXItemOptions::setCompressMethod;
    const VXCompressMethod& getCompressMethod() const override { return m_method; }
    void setCompressMethod(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options) override;
    VXPtr<VXCompressProfile> getCompressProfile() const override { return m_profile; }
    void setCompressProfile(VXCompressProfile* profile) override { m_profile = profile; }

    VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const override;
    void setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags) override;
    VXPtr<VXCertificateStore> getRecipientList() const override;
    void setRecipientList(VXCertificateStore* recipients) override;
    void addRecipient(VXCertificate* certificate, VXUINT32 flags) override;

    VX_CONTENT_TYPE getContentType() const override { return m_values.contentType; }
    void setContentType(VX_CONTENT_TYPE type) override;
    VX_EOL getEOLMode() const override { return m_values.eolMode; }
    void setEOLMode(VX_EOL mode) override;
    VX_NAME_CONVERT getNameConvert() const override { return m_values.nameConvert; }
    void setNameConvert(VX_NAME_CONVERT rule) override;
    VX_OVERWRITE getOverwrite() const override { return m_values.overwrite; }
    void setOverwrite(VX_OVERWRITE mode) override;
    VX_PROCESS_MODE getProcessMode() const override { return m_values.processMode; }
    void setProcessMode(VX_PROCESS_MODE mode) override;
    VX_PATH_STORE getPathStorage() const override { return m_values.pathStorage; }
    void setPathStorage(VX_PATH_STORE storage) override;
    VXCSTR getRelativePath() const override { return m_relativePath; }
    void setRelativePath(VXCSTR path) override;

    VXUINT32 addSignature(VXCertificate* certificate, VXUINT16 hashAlg, const VXBYTE* hash, VXUINT32 hashSize) override;
    VXUINT32 getSignatureCount() const override { return m_signers.getSignatureCount(); }
    VXPtr<VXCertificate> getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const override;
    void removeSignature(VXUINT32 index) override { m_signers.removeSignature(index); }
    void clearSignatureList() override { m_signers.clearSignatureList(); }

    /// The blob holds neither recipients nor signers, and loading drops both.
    VXUINT32 sizeMax(VXUINT32 flags) const override;
    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override;
    VXUINT32 save(void* data, VXUINT32 size, VXUINT32 flags) const override;

private:
    /// The plain settings, with their defaults.
    struct Values {
        VXUINT32 attributeMask = VXUINT32_MAX;
        VXUINT32 attributeAdd = 0;
        VX_CONTENT_TYPE contentType = VX_CONTENT_UNKNOWN;
        VX_EOL eolMode = VX_EOL_NONE;
        VX_NAME_CONVERT nameConvert = VX_NAME_CONVERT_NONE;
        VX_OVERWRITE overwrite = VX_OVERWRITE_PROMPT;
        VX_PROCESS_MODE processMode = VX_PROCESS_MODE_ALL;
        VX_PATH_STORE pathStorage = VX_PATH_STORE_RELATIVE;
        EncryptSettings encryption;
        VXUINT16 optionFlags = VX_ITEM_OPTION_STORE_FOLDERS | VX_ITEM_OPTION_EXACT_TIMES;
        VXBYTE authMethod = 0;
        VXBYTE saveActions = 0;
        VXBYTE timeMask = VX_DATE_ACCESS | VX_DATE_MODIFY | VX_DATE_CREATE;
    };

    void assign(const VXItemOptions& source);
    void dropObjects();
    void loadValues(ByteReader& reader, VXBYTE version);
    void loadProfile(ByteReader& reader, VXUINT32 flags);
    VXBuffer encode(VXUINT32 flags) const;

    Values m_values;
    VXCompressMethod m_method;
    VXPtr<VXCompressProfile> m_profile;
    VXString m_relativePath;
    VXPtr<VXCertificateStore> m_recipients;
    SignatureList m_signers;
};
