#pragma once

#include <Arcavel/VXObject.h>
#include <Arcavel/VXOptionIds.h>

class VXCertificate;
class VXCertificateStore;
class VXCompressProfile;
class VXItemFilter;
class VXSession;

/// The program that an option set serves, which decides some of the defaults.
enum VX_OPTION_TYPE : VXUINT32 {
    VX_OPTION_TYPE_CLI = 0,
    VX_OPTION_TYPE_GUI = 1,
};

/// The status word that the operations of an option set return.
enum VX_OPTION_STATUS : VXUINT32 {
    VX_STATUS_ON = 0x1,
    VX_STATUS_LOCKED = 0x4,           ///< Reported by a policy.
    VX_STATUS_PARTIALLY_LOCKED = 0x8, ///< Reported by a policy: the user may add entries to the administrator's.
    VX_STATUS_DEFAULT = 0x10,
    VX_STATUS_NOT_HANDLED = 0x1000,
};

/// What a named filter selects for.
enum VX_FILTER_TYPE : VXUINT32 {
    VX_FILTER_TYPE_COMPRESS = 0x1,
    VX_FILTER_TYPE_ADD = 0x2,
    VX_FILTER_TYPE_EXTRACT = 0x4,
    VX_FILTER_TYPE_ASCII = 0x10,
    VX_FILTER_TYPE_BINARY = 0x20,
};

/// The flags of `initOptions`.
enum VX_INIT_OPTIONS : VXUINT32 {
    VX_INIT_CREATE = 0x1,
    VX_INIT_EXTRACT = 0x2,
    VX_INIT_ENCRYPT = 0x100, ///< Whatever the settings say.
    VX_INIT_SIGN = 0x200,    ///< Whatever the settings say.
    VX_INIT_OPENPGP = 0x400, ///< Use the OpenPGP profiles in place of the creation profile and its companions.
};

/// The flags of loading and saving settings.
enum VX_PERSIST_OPTIONS : VXUINT32 {
    VX_OPTIONS_FRESH_DOCUMENT = 0x1, ///< Leave out whatever else the loaded document held.
    VX_OPTIONS_POLICY = 0x10,        ///< Load no stored passwords; save no certificate ids or personal settings.
};

/// The choices that `isCreateOptionEnabled` knows.
enum VX_CREATE_OPTION : VXUINT32 {
    VX_CREATE_OPTION_SIGN = 1,
    VX_CREATE_OPTION_STRONG_ENCRYPTION = 2,
    VX_CREATE_OPTION_RECIPIENTS = 4,
};

// The compression profiles that every option set holds.
inline constexpr VXCHAR VX_PROFILE_NORMAL[] = L"{1520-normal}";
inline constexpr VXCHAR VX_PROFILE_SPEED[] = L"{1522-speed}";
inline constexpr VXCHAR VX_PROFILE_FAST[] = L"{1524-fast}";
inline constexpr VXCHAR VX_PROFILE_MAXIMUM[] = L"{1526-maximum}";
inline constexpr VXCHAR VX_PROFILE_CUSTOM[] = L"{1528-custom}";

/// Typed settings by VX_OPTION_ID. Every operation returns a VX_OPTION_STATUS word; a setter's is 0 or
/// VX_STATUS_NOT_HANDLED. An id that is not handled changes nothing, not even the output, which may be null.
/// Values are stored as given, not validated. For one thread at a time.
class VXOptionData : public virtual VXObject {
public:
    virtual VXUINT32 getInt32(VXUINT32 id, VXUINT32* value) = 0;
    virtual VXUINT32 setInt32(VXUINT32 id, VXUINT32 value) = 0;

    /// These also reach the 32-bit settings of the common set, with values that fit.
    virtual VXUINT32 getInt64(VXUINT32 id, VXUINT64* value) = 0;
    virtual VXUINT32 setInt64(VXUINT32 id, VXUINT64 value) = 0;

    /// The text is null while unset, and valid until the setting changes.
    virtual VXUINT32 getString(VXUINT32 id, VXCSTR* value) = 0;
    virtual VXUINT32 setString(VXUINT32 id, VXCSTR value) = 0;

    /// The pointer is of exactly the type that the id names. The getter adds no reference; the setter takes its own.
    virtual VXUINT32 getObject(VXUINT32 id, void** value) = 0;
    virtual VXUINT32 setObject(VXUINT32 id, void* value) = 0;

    /// VX_STATUS_DEFAULT in `set` restores the default. VX_STATUS_ON in `set` or `clear` switches those settings on or
    /// off whose id says so; a plain switch is changed through `setInt32`.
    virtual VXUINT32 setStatus(VXUINT32 id, VXUINT32 set, VXUINT32 clear) = 0;
};

/// What the option sets of all programs share: named filters and compression profiles besides the values.
/// The lists hold the objects themselves, not copies; a null one raises VX_E_INVALID_PARAMETER. Names are compared
/// exactly.
class VXCommonOptionData : public VXInterface<VXCommonOptionData, VX_IID_COMMON_OPTION_DATA, VXOptionData> {
public:
    /// `type` is a VX_FILTER_TYPE.
    virtual void addFilter(VXItemFilter* filter, VXUINT32 type) = 0;
    virtual VXPtr<VXItemFilter> findFilter(VXCSTR name, VXUINT32 type) = 0;
    virtual VXUINT32 getFilterCount(VXUINT32 type) = 0;
    /// Empty past the last filter of the type.
    virtual VXPtr<VXItemFilter> getFilter(VXUINT32 index, VXUINT32 type) = 0;
    virtual void removeFilter(VXItemFilter* filter, VXUINT32 type) = 0;

    /// Does nothing when a profile of that name is listed.
    virtual void addCompressProfile(VXCompressProfile* profile) = 0;
    virtual VXPtr<VXCompressProfile> findCompressProfile(VXCSTR name) = 0;
    virtual VXUINT32 getCompressProfileCount() = 0;
    /// Raises VX_E_INVALID_PARAMETER past the last profile.
    virtual VXPtr<VXCompressProfile> getCompressProfile(VXUINT32 index) = 0;
    virtual void removeCompressProfile(VXCompressProfile* profile) = 0;
    virtual VXPtr<VXCompressProfile> getDefaultCompressProfile() = 0;
    virtual void setDefaultCompressProfile(VXCompressProfile* profile) = 0;

    /// Restores the defaults. The two lists, stored passphrases, personal filters and the names of the group file and
    /// the audit log stay.
    virtual void reset() = 0;
    /// Whether a front end can offer a VX_CREATE_OPTION.
    virtual VXBOOL isCreateOptionEnabled(VXUINT32 option) = 0;
    /// Gives each profile whose own certificate is missing or unusable a default from the user's personal store.
    virtual void verifyCertificates() = 0;
};

/// The default VX_FIPS_MODE.
VXUINT32 vxGetDefaultFIPS();

/// Returns true when the cipher is NOT one that the session offers (with `fips`: an approved one), and then replaces
/// it by the first that is, or by 0. `approvedCount` receives the number of approved ciphers.
VXBOOL vxAdjustEncryptionAlgorithm(VXSession* session, VXUINT32& algorithm, VXUINT32& keyLength,
                                   VXUINT32& approvedCount, bool fips);

/// The same for the hash of a signature, which stays as it is when nothing can replace it.
VXBOOL vxAdjustSigningAlgorithm(VXSession* session, VXUINT32& hash, VXUINT32& approvedCount, bool fips);

/// Whether the certificate has a private key, exactly that issuer, and an organisational unit with which
/// `organisationalUnit` begins. A filter that is null or empty passes.
VXBOOL vxMatchPersonalCertificate(VXCertificate* certificate, VXCSTR issuer, VXCSTR organisationalUnit);

/// A new in-memory store with those certificates of a store that suit the purpose in `iteratorFlags` and, unless
/// `strictFlags` is 0, pass the strict check and the personal filters. `keepStatusBits` lets revocation count.
VXPtr<VXCertificateStore> vxFilterCertificateStore(VXSession* session, VXUINT32 storeKind, VXUINT32 iteratorFlags,
                                                   bool keepStatusBits, VXUINT32 strictFlags, VXCSTR issuer,
                                                   VXCSTR organisationalUnit);
