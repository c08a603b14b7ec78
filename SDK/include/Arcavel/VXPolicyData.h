#pragma once

#include <Arcavel/VXOptionData.h>

class VXStat;
class VXString;

/// The results of loading a policy, besides VX_S_OK and VX_E_OUT_OF_MEMORY.
enum VX_POLICY_RESULT : VXUINT32 {
    VX_POLICY_NOT_FOUND = 10000,
    VX_POLICY_NOT_AN_ARCHIVE = 10001,
    VX_POLICY_BAD_SIGNATURE = 10002,
    VX_POLICY_BAD_TEXT = 10003,
    VX_POLICY_BAD_CONTINGENCY_KEYS = 10004,
    VX_POLICY_BAD_SIGNER_FILE = 10005,
    VX_POLICY_SIGNER_NOT_TRUSTED = 10010,
    VX_POLICY_SIGNER_INVALID = 10011,
    VX_POLICY_SIGNER_EXPIRED = 10012,
    VX_POLICY_SIGNER_REVOKED = 10013,
    VX_POLICY_KEY_INVALID = 10020,
    VX_POLICY_KEY_EXPIRED = 10021,
    VX_POLICY_KEY_REVOKED = 10022,
    VX_POLICY_KEY_UNSUITABLE = 10023,
};

/// The indexes of a policy's two lock words.
enum VX_LOCK_GROUP : VXUINT32 {
    VX_LOCK_GROUP_MAIN = 0,
    VX_LOCK_GROUP_EXTRA = 1,
};

/// The bits of the main lock word that concern the command-line archiver.
enum VX_LOCK : VXUINT32 {
    VX_LOCK_COMPRESS_PROFILE = 0x1,
    VX_LOCK_ENCRYPT_ALGORITHM = 0x2,
    VX_LOCK_ENCRYPT_OPTIONS = 0x4,
    VX_LOCK_SIGN_HASH = 0x8,
    VX_LOCK_SIGN_METHODS = 0x10,
    VX_LOCK_VIRUS_SCAN = 0x20,
    VX_LOCK_CERT_CONFIG = 0x40,
    VX_LOCK_ENCRYPT_DIRECTORY = 0x80,
    VX_LOCK_ENCRYPT_STRICT = 0x100,
    VX_LOCK_SIGN_STRICT = 0x200,
    VX_LOCK_FILE_WIPE = 0x400,
    VX_LOCK_ENCRYPT_CHECK_CRL = 0x800,
    VX_LOCK_ENCRYPT = 0x1000,
    VX_LOCK_SIGN = 0x2000,
    VX_LOCK_SIGN_CHECK_CRL = 0x4000,
    VX_LOCK_EXTRACT_CHECK_CRL = 0x8000,
    VX_LOCK_PASSPHRASE_RULES = 0x200000,
    VX_LOCK_MOVE = 0x4000000,
    VX_LOCK_FIPS_MODE = 0x40000000,
};

/// The bits of the extra lock word that concern the command-line archiver.
enum VX_LOCK_EXTRA : VXUINT32 {
    VX_LOCK_EXTRA_SMART_CARD = 0x4,
    VX_LOCK_EXTRA_WIN2K = 0x8,
    VX_LOCK_EXTRA_PGP_ENCRYPT_ALGORITHM = 0x80,
    VX_LOCK_EXTRA_PGP_ENCRYPT_OPTIONS = 0x100,
    VX_LOCK_EXTRA_PGP_SIGN_HASH = 0x200,
    VX_LOCK_EXTRA_GUI_CREATE_SWITCH = 0x400,
    VX_LOCK_EXTRA_TIMESTAMP_URL = 0x800,
    VX_LOCK_EXTRA_CRL_FLAGS = 0x2000,
    VX_LOCK_EXTRA_REQUIRE_RECIPIENTS = 0x4000,
    VX_LOCK_EXTRA_PGP_REQUIRE_RECIPIENTS = 0x8000,
};

enum VX_CONTINGENCY_FLAGS : VXUINT32 {
    VX_CONTINGENCY_CHECK_STRICT = 0x1,
    VX_CONTINGENCY_CHECK_CRL = 0x2,
    VX_CONTINGENCY_LIST_KEYS = 0x10,  ///< In the settings report.
    VX_CONTINGENCY_SHOW_COUNT = 0x20, ///< In the header of an operation.
};

/// An administrator's signed settings, and the locks that make them win over the user's. Other interfaces are asked
/// of the policy's own option set. Where an operation takes `set` and `clear`, `set` wins. For one thread at a time.
class VXPolicyData : public VXInterface<VXPolicyData, VX_IID_POLICY_DATA> {
public:
    /// The VX_LOCK bits.
    virtual VXUINT32 getLockFlags() const = 0;
    virtual void setLockFlags(VXUINT32 set, VXUINT32 clear) = 0;
    virtual void setLockFlags(VXUINT32 flags) = 0;

    virtual VXUINT32 getContingencyKeyFlags() const = 0;
    virtual void setContingencyKeyFlags(VXUINT32 set, VXUINT32 clear) = 0;
    virtual void setContingencyKeyFlags(VXUINT32 flags) = 0;
    /// Empty when the policy has no contingency keys.
    virtual VXPtr<VXCertificateStore> getContingencyKeyStore() const = 0;
    /// Keeps a copy of the store; null drops the keys.
    virtual void setContingencyKeyStore(VXCertificateStore* store) = 0;
    virtual void addContingencyKey(VXCertificate* certificate) = 0;

    /// Verifies a policy archive against the file of trusted signers and reads it. Returns a VX_POLICY_RESULT.
    virtual VXUINT32 load(VXCSTR path, VXUINT32 flags, VXCSTR signerFile) = 0;
    virtual VXUINT32 save(VXCSTR path, VXCertificate* signer, VXUINT32 flags) = 0;
    /// Copies the locked values into an option set, which keeps the policy. VX_E_FAIL when it is no option set.
    virtual VXUINT32 apply(VXObject* options, VXUINT32 flags) = 0;

    virtual VXCSTR getComment() const = 0;
    virtual void setComment(VXCSTR comment) = 0;
    /// The status of the policy archive.
    virtual VXBOOL getStat(VXStat* stat) const = 0;
    virtual VXUINT32 getSignatureCount() const = 0;
    virtual VXPtr<VXCertificate> getSignature(VXUINT32 index) const = 0;
};

class VXPolicyData2 : public VXInterface<VXPolicyData2, VX_IID_POLICY_DATA2, VXPolicyData> {
public:
    /// `group` is a VX_LOCK_GROUP; any other reads as 0 and ignores changes.
    virtual VXUINT32 getLockGroupFlags(VXUINT32 group) const = 0;
    virtual void setLockGroupFlags(VXUINT32 group, VXUINT32 set, VXUINT32 clear) = 0;
    virtual void setLockGroupFlags(VXUINT32 group, VXUINT32 flags) = 0;
};

class VXPolicyData3 : public VXInterface<VXPolicyData3, VX_IID_POLICY_DATA3, VXPolicyData2> {
public:
    virtual VXUINT32 getStrictCheckFlags() const = 0;
    virtual void setStrictCheckFlags(VXUINT32 flags) = 0;
    /// VX_STATUS_LOCKED and VX_STATUS_PARTIALLY_LOCKED of a VX_OPTION_ID. Ids that share a lock change together.
    virtual VXUINT32 getLockStatus(VXUINT32 id) const = 0;
    virtual VXUINT32 setLockStatus(VXUINT32 id, VXUINT32 set, VXUINT32 clear) = 0;
};

class VXPolicyData4 : public VXInterface<VXPolicyData4, VX_IID_POLICY_DATA4, VXPolicyData3> {
public:
    /// Where the caller found the policy archive.
    virtual VXCSTR getOriginalPolicyFile() const = 0;
    virtual void setOriginalPolicyFile(VXCSTR path) = 0;

    virtual VXBOOL isLoggingEnabled() const = 0;
    virtual void enableLogging(bool enable) = 0;
    /// Returns whether audit logging is enabled.
    virtual VXBOOL getLogFolder(VXString& folder) const = 0;
    virtual void setLogFolder(VXCSTR folder) = 0;
    virtual VXUINT16 getLogKeepDays() const = 0;
    virtual void setLogKeepDays(VXUINT16 days) = 0;
};

/// A policy that locks nothing, for the program of that type.
VXPtr<VXPolicyData> vxCreatePolicyData(VXSession* session, VX_OPTION_TYPE type);
