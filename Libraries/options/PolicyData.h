#pragma once

#include "options/OptionsDocument.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXOptionData.h>
#include <Arcavel/VXPersistMemory.h>
#include <Arcavel/VXPolicyData.h>
#include <Arcavel/VXStat.h>

/// An administrator's policy: an option set of the program that it governs, holding the administrator's values, and
/// the lock words that say which of them win over the user's. It travels as a signed ZIP archive that holds
/// "policy.xml" and, optionally, "contingency_keys.p7b". A policy of another type than the command-line and the
/// graphical program has no option set: it keeps its words but copies nothing. For one thread at a time.
class PolicyData final : public VXPolicyData4, public VXPersistMemory {
public:
    PolicyData(VXSession* session, VX_OPTION_TYPE type);

    void* getInterface(VXUINT32 id) override;

    VXUINT32 getLockFlags() const override { return m_locks[VX_LOCK_GROUP_MAIN]; }
    void setLockFlags(VXUINT32 set, VXUINT32 clear) override { setLockGroupFlags(VX_LOCK_GROUP_MAIN, set, clear); }
    void setLockFlags(VXUINT32 flags) override { setLockGroupFlags(VX_LOCK_GROUP_MAIN, flags); }
    VXUINT32 getLockGroupFlags(VXUINT32 group) const override;
    void setLockGroupFlags(VXUINT32 group, VXUINT32 set, VXUINT32 clear) override;
    void setLockGroupFlags(VXUINT32 group, VXUINT32 flags) override;
    VXUINT32 getLockStatus(VXUINT32 id) const override;
    VXUINT32 setLockStatus(VXUINT32 id, VXUINT32 set, VXUINT32 clear) override;

    VXUINT32 getContingencyKeyFlags() const override { return m_contingencyFlags; }
    void setContingencyKeyFlags(VXUINT32 set, VXUINT32 clear) override
    {
        m_contingencyFlags = set | (m_contingencyFlags & ~clear);
    }
    void setContingencyKeyFlags(VXUINT32 flags) override { m_contingencyFlags = flags; }
    VXPtr<VXCertificateStore> getContingencyKeyStore() const override { return m_keys; }
    void setContingencyKeyStore(VXCertificateStore* store) override;
    void addContingencyKey(VXCertificate* certificate) override;

    VXUINT32 getStrictCheckFlags() const override { return m_strictFlags; }
    void setStrictCheckFlags(VXUINT32 flags) override { m_strictFlags = flags; }
    VXUINT32 getCrlFlags() const { return m_crlFlags; }
    void setCrlFlags(VXUINT32 flags) { m_crlFlags = flags; }

    /// A VX_POLICY_RESULT. Nothing that the archive holds escapes as an exception, except a lack of memory (101).
    VXUINT32 load(VXCSTR path, VXUINT32 flags, VXCSTR signerFile) override;
    /// VX_S_OK, or VX_E_FAIL when the archive cannot be created.
    VXUINT32 save(VXCSTR path, VXCertificate* signer, VXUINT32 flags) override;
    VXUINT32 apply(VXObject* options, VXUINT32 flags) override;

    /// False when `parent` has no "policy" element.
    bool loadXML(const VXXMLElement* parent, VXUINT32 flags);
    void saveXML(VXXMLElement* parent, VXUINT32 flags) const;

    VXCSTR getComment() const override { return m_comment; }
    void setComment(VXCSTR comment) override { m_comment = comment ? comment : L""; }
    VXBOOL getStat(VXStat* stat) const override;
    VXUINT32 getSignatureCount() const override { return m_signer ? 1 : 0; }
    VXPtr<VXCertificate> getSignature(VXUINT32 index) const override;

    VXCSTR getOriginalPolicyFile() const override { return m_originalFile; }
    void setOriginalPolicyFile(VXCSTR path) override { m_originalFile = path ? path : L""; }
    VXBOOL isLoggingEnabled() const override { return m_logging; }
    void enableLogging(bool enable) override { m_logging = enable; }
    VXBOOL getLogFolder(VXString& folder) const override;
    void setLogFolder(VXCSTR folder) override { m_logFolder = folder ? folder : L""; }
    VXUINT16 getLogKeepDays() const override { return m_logDays; }
    void setLogKeepDays(VXUINT16 days) override { m_logDays = days; }

    /// The blob of kind 0 is "policy.xml"; kinds 0x10000000 and 0x20000000 are an options file of the policy's
    /// sections. Loading a blob reads nothing.
    VXUINT32 sizeMax(VXUINT32 flags) const override;
    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override;
    VXUINT32 save(void* buffer, VXUINT32 size, VXUINT32 flags) const override;

    void reset();

private:
    struct Layout;

    VXUINT32 loadFile(VXCSTR path, VXUINT32 flags, VXCSTR signerFile);
    VXCertificateStorePtr newStore() const;
    /// The document whose text a blob of that kind is.
    VXXMLElementPtr blobDocument(VXUINT32 flags) const;

    const VXPtr<VXSession> m_session;
    const VX_OPTION_TYPE m_type;
    VXPtr<VXCommonOptionData> m_options;  ///< The administrator's values; empty for a policy of another program.
    OptionSections* m_sections = nullptr; ///< The same set, as it is read and written.
    VXXMLElementPtr m_document;

    VXUINT32 m_locks[2] = {};
    VXUINT32 m_partialLocks[2] = {};
    VXUINT32 m_contingencyFlags = 0;
    VXUINT32 m_strictFlags = 0;
    VXUINT32 m_crlFlags = 0;
    VXUINT32 m_logging = 0;
    VXUINT32 m_logDays = 0;
    VXString m_logFolder;

    VXCertificateStorePtr m_keys;
    VXString m_comment;
    VXCertificatePtr m_signer;
    VXStat m_stat;
    VXString m_originalFile;
};

/// Forces encryption that recipients' certificates can open: AES for the weak ciphers, and the option bits of both
/// passphrase and certificates. For ZIP also switches the legacy-compatible archive off. Returns `options`.
VXCommonOptionData* vxRequirePersonal(VXCommonOptionData* options, bool forOpenPGP);
