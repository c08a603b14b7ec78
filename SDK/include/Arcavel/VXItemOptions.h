#pragma once

#include <Arcavel/VXArchiveType.h>
#include <Arcavel/VXCompressMethod.h>
#include <Arcavel/VXCryptoAlg.h>
#include <Arcavel/VXFileName.h>
#include <Arcavel/VXSignatureList.h>
#include <Arcavel/VXTextTypes.h>

class VXCertificateStore;
class VXCompressProfile;

/// @name Item option flags
/// @{
inline constexpr VXUINT16 VX_ITEM_OPTION_STORE_FOLDERS = 0x1; ///< Folders get entries of their own.
inline constexpr VXUINT16 VX_ITEM_OPTION_EXACT_TIMES = 0x2; ///< Extended times are not aligned with the header's date.
inline constexpr VXUINT16 VX_ITEM_OPTION_LOWER_CASE = 0x4;  ///< Wins over upper case.
inline constexpr VXUINT16 VX_ITEM_OPTION_UPPER_CASE = 0x8;
inline constexpr VXUINT16 VX_ITEM_OPTION_FOLLOW_SYMLINKS = 0x10;
inline constexpr VXUINT16 VX_ITEM_OPTION_HARD_LINKS = 0x20;       ///< Detected when adding, followed when extracting.
inline constexpr VXUINT16 VX_ITEM_OPTION_USER_ID = 0x40;          ///< The owner is kept.
inline constexpr VXUINT16 VX_ITEM_OPTION_GROUP_ID = 0x80;         ///< The group is kept.
inline constexpr VXUINT16 VX_ITEM_OPTION_WRITE_ONCE = 0x100;      ///< Compressed data is kept even if it grew.
inline constexpr VXUINT16 VX_ITEM_OPTION_SPECIAL_AS_DATA = 0x200; ///< Devices, pipes and sockets are read like files.

// The rest steer the copying of an item from another archive.
inline constexpr VXUINT16 VX_ITEM_OPTION_KEEP_SIGNATURES = 0x800;
inline constexpr VXUINT16 VX_ITEM_OPTION_REENCRYPT = 0x1000;
inline constexpr VXUINT16 VX_ITEM_OPTION_RECOMPRESS = 0x2000;
inline constexpr VXUINT16 VX_ITEM_OPTION_RESIGN = 0x4000;
inline constexpr VXUINT16 VX_ITEM_OPTION_DROP_LOCAL_EXTRA = 0x8000;
inline constexpr VXUINT16 VX_ITEM_OPTION_COPY_MASK = 0xF800;
/// @}

/// @name What happens to an item's source file after a successful save
/// @{
inline constexpr VXUINT16 VX_SAVE_ACTION_CLEAR_ARCHIVE_BIT = 0x1;
inline constexpr VXUINT16 VX_SAVE_ACTION_DELETE = 0x2;
inline constexpr VXUINT16 VX_SAVE_ACTION_DELETE_IF_ENCRYPTED = 0x4;
/// @}

/// What is done when the target of an item exists.
enum VX_OVERWRITE : VXUINT32 {
    VX_OVERWRITE_NEVER = 0,
    VX_OVERWRITE_NO = 1,  ///< Not this one.
    VX_OVERWRITE_YES = 2, ///< This one.
    VX_OVERWRITE_ALWAYS = 3,
    VX_OVERWRITE_PROMPT = 4,
    VX_OVERWRITE_INCREMENT = 6, ///< The new file gets a numbered name.
};

enum VX_PROCESS_MODE : VXUINT32 {
    VX_PROCESS_MODE_ALL = 0,
    VX_PROCESS_MODE_FRESHEN = 1, ///< Only what exists and is older.
    VX_PROCESS_MODE_UPDATE = 2,  ///< What is older or missing.
};

/// How items are added and extracted. Not locked: fill it in, then only read it.
/// A setter given a value outside its enumeration raises `VX_E_INVALID_PARAMETER` and changes nothing.
class VXItemOptions : public VXInterface<VXItemOptions, VX_IID_ITEM_OPTIONS, VXSignatureList, VXPersistentObject> {
public:
    /// Back to the defaults of an archive type, without profile, recipients or signers.
    virtual void reset(VX_ARCHIVE_TYPE type) = 0;

    /// `VX_ITEM_OPTION_*` bits.
    virtual VXUINT16 getOptionFlags() const = 0;
    virtual void setOptionFlags(VXUINT16 flags) = 0;
    /// `VX_AUTH_*` bits.
    virtual VXUINT16 getAuthMethod() const = 0;
    virtual void setAuthMethod(VXUINT16 method) = 0;
    /// `VX_SAVE_ACTION_*` bits.
    virtual VXUINT16 getSaveActions() const = 0;
    virtual void setSaveActions(VXUINT16 actions) = 0;
    /// The dates that are kept, as `VX_DATE_TYPE` bits.
    virtual VXUINT16 getTimeMask() const = 0;
    virtual void setTimeMask(VXUINT16 mask) = 0;

    /// An item's attributes are taken as `(attributes & mask) | add`.
    virtual VXUINT32 getAttributeMask() const = 0;
    virtual void setAttributeMask(VXUINT32 mask) = 0;
    virtual VXUINT32 getAttributeAdd() const = 0;
    virtual void setAttributeAdd(VXUINT32 attributes) = 0;

    virtual const VXCompressMethod& getCompressMethod() const = 0;
    virtual void setCompressMethod(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options) = 0;
    /// `level` and `options` may be null.
    VX_COMPRESS_METHOD getCompressMethodID(VXUINT16* level, VXUINT16* options) const
    {
        return getCompressMethod().getMethodID(level, options);
    }
    void setCompressMethod(const VXCompressMethod& method)
    {
        setCompressMethod(method.getMethodID(), method.getLevel(), method.getOptions());
    }
    /// While a profile is set, it picks each file's method instead.
    virtual VXPtr<VXCompressProfile> getCompressProfile() const = 0;
    virtual void setCompressProfile(VXCompressProfile* profile) = 0;

    /// `keyLength` (in bits) and `flags` may be null.
    virtual VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const = 0;
    /// `keyLength` counts only for the methods that leave a choice. Flags of 0 stand for a passphrase.
    virtual void setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags) = 0;
    virtual VXPtr<VXCertificateStore> getRecipientList() const = 0;
    virtual void setRecipientList(VXCertificateStore* recipients) = 0;
    /// Adds to the recipient list, which must have been set.
    virtual void addRecipient(VXCertificate* certificate, VXUINT32 flags) = 0;

    virtual VX_CONTENT_TYPE getContentType() const = 0;
    virtual void setContentType(VX_CONTENT_TYPE type) = 0;
    virtual VX_EOL getEOLMode() const = 0;
    virtual void setEOLMode(VX_EOL mode) = 0;
    virtual VX_NAME_CONVERT getNameConvert() const = 0;
    virtual void setNameConvert(VX_NAME_CONVERT rule) = 0;
    virtual VX_OVERWRITE getOverwrite() const = 0;
    virtual void setOverwrite(VX_OVERWRITE mode) = 0;
    virtual VX_PROCESS_MODE getProcessMode() const = 0;
    virtual void setProcessMode(VX_PROCESS_MODE mode) = 0;
    virtual VX_PATH_STORE getPathStorage() const = 0;
    virtual void setPathStorage(VX_PATH_STORE storage) = 0;

    /// The folder that stored paths are relative to: a full path ending in "/", by default the current folder.
    virtual VXCSTR getRelativePath() const = 0;
    /// Null leaves no folder.
    virtual void setRelativePath(VXCSTR path) = 0;
};

VXPtr<VXItemOptions> vxCreateItemOptions(VX_ARCHIVE_TYPE type);
