#pragma once

#include "model/EncryptSettings.h"

#include <Arcavel/VXItemOptions.h>

/// The options of an item that is not yet saved. What differs from item to item is kept here. The rest is left to full
/// options, which all the items of one call share until one of them is changed. Settings that matter only while files
/// are being found answer fixed values.
class DelayItemOptions final : public VXItemOptions {
public:
    DelayItemOptions();
    /// A copy that is held by no item yet; it shares the full options of `other` until one of the two changes them.
    DelayItemOptions(const DelayItemOptions& other);
    DelayItemOptions& operator=(const DelayItemOptions&) = delete;

    /// Adopts, and shares, the full options.
    void setItemOptions(VXItemOptions* options);

    /// Whether the two would write an item in the same way, so that items may hold one of them in place of both.
    bool sameAs(const DelayItemOptions& other) const;
    /// Items that share these options copy them before they change them (see DelayArchiveItem).
    bool isSharedByItems() const { return m_sharedByItems; }
    void markSharedByItems() { m_sharedByItems = true; }
    /// Options handed out as an interface stay with their item while anyone else may hold them to change them.
    bool isHandedOut() const { return m_handedOut; }
    void markHandedOut(bool handedOut) { m_handedOut = handedOut; }

    /// The save actions stay.
    void reset(VX_ARCHIVE_TYPE type) override;

    VXUINT16 getOptionFlags() const override { return m_optionFlags; }
    void setOptionFlags(VXUINT16 flags) override { m_optionFlags = flags; }
    VXUINT16 getAuthMethod() const override { return m_authMethod; }
    void setAuthMethod(VXUINT16 method) override;
    VXUINT16 getSaveActions() const override { return m_saveActions; }
    void setSaveActions(VXUINT16 actions) override;
    using VXItemOptions::setCompressMethod;
    const VXCompressMethod& getCompressMethod() const override { return m_method; }
    void setCompressMethod(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options) override;
    VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const override;
    void setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags) override;

    /// These two setters change the full options for everyone who shares them.
    VXUINT32 getAttributeMask() const override { return m_full ? m_full->getAttributeMask() : VXUINT32_MAX; }
    void setAttributeMask(VXUINT32 mask) override;
    VXUINT32 getAttributeAdd() const override { return m_full ? m_full->getAttributeAdd() : 0; }
    void setAttributeAdd(VXUINT32 attributes) override;

    VX_CONTENT_TYPE getContentType() const override { return m_full ? m_full->getContentType() : VX_CONTENT_UNKNOWN; }
    void setContentType(VX_CONTENT_TYPE type) override { modifyOptions().setContentType(type); }
    VX_EOL getEOLMode() const override { return m_full ? m_full->getEOLMode() : VX_EOL_NONE; }
    void setEOLMode(VX_EOL mode) override { modifyOptions().setEOLMode(mode); }
    VXPtr<VXCertificateStore> getRecipientList() const override;
    void setRecipientList(VXCertificateStore* recipients) override { modifyOptions().setRecipientList(recipients); }
    void addRecipient(VXCertificate* certificate, VXUINT32 flags) override;

    /// Also turns signing on.
    VXUINT32 addSignature(VXCertificate* certificate, VXUINT16 hashAlg, const VXBYTE* hash, VXUINT32 hashSize) override;
    VXUINT32 getSignatureCount() const override { return m_full ? m_full->getSignatureCount() : 0; }
    VXPtr<VXCertificate> getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const override;
    void removeSignature(VXUINT32 index) override;
    void clearSignatureList() override;

    VXPtr<VXCompressProfile> getCompressProfile() const override;
    void setCompressProfile(VXCompressProfile*) override {}
    VXUINT16 getTimeMask() const override;
    void setTimeMask(VXUINT16) override {}
    VX_NAME_CONVERT getNameConvert() const override { return VX_NAME_CONVERT_NONE; }
    void setNameConvert(VX_NAME_CONVERT) override {}
    VX_OVERWRITE getOverwrite() const override { return VX_OVERWRITE_ALWAYS; }
    void setOverwrite(VX_OVERWRITE) override {}
    VX_PROCESS_MODE getProcessMode() const override { return VX_PROCESS_MODE_ALL; }
    void setProcessMode(VX_PROCESS_MODE) override {}
    VX_PATH_STORE getPathStorage() const override { return VX_PATH_STORE_FULL; }
    void setPathStorage(VX_PATH_STORE) override {}
    VXCSTR getRelativePath() const override { return nullptr; }
    void setRelativePath(VXCSTR) override {}

    /// There is no saved form.
    VXUINT32 sizeMax(VXUINT32) const override { vxRaise(VX_E_FAIL); }
    VXUINT32 load(const void*, VXUINT32, VXUINT32) override { vxRaise(VX_E_FAIL); }
    VXUINT32 save(void*, VXUINT32, VXUINT32) const override { vxRaise(VX_E_FAIL); }

private:
    /// The full options, copied first if they are shared.
    VXItemOptions& modifyOptions();

    VXPtr<VXItemOptions> m_full;
    VXCompressMethod m_method;
    EncryptSettings m_encryption;
    VXUINT16 m_optionFlags = 0;
    VXUINT16 m_authMethod = 0;
    VXUINT16 m_saveActions = 0;
    bool m_shared = true;
    bool m_sharedByItems = false;
    bool m_handedOut = false;
};
